// The door's command line. Options may stand anywhere: --check, --help,
// --version, and "--name value" for a setting; "--" ends them. Everything
// else is a parameter: the configuration file, then "/L" or an interrupt
// line.
#pragma once

#include "driver/setup/settings.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace door {

// Later ones win when several are given.
enum class CommandAction { visit, check, watch, help, version };

struct CommandLine {
  CommandAction action = CommandAction::visit;
  std::vector<std::string> parameters;
  // The settings given, in order; a later one wins.
  std::vector<std::pair<const SettingRule*, std::string>> settings;
};

// False, with a one-line reason, when the arguments are not a command line
// of the door (an unknown option, a setting without a value or with a value
// its rule does not take).
bool parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line, std::string& error);

// This run's command line, parsed from the process's arguments on first use.
// A malformed one ends the program: the reason and a pointer to --help on
// standard error, exit code 2; it is not a visit.
const CommandLine& doorCommandLine();

// The command line's settings over those of the configuration file.
void applyCommandLineSettings();

// What --help and --version print.
std::string helpText();
std::string versionText();

// Forgets the parsed command line, so the next use parses again (tests).
void resetCommandLine();

}  // namespace door
