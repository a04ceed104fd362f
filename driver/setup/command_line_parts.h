// The door's command line. Options may stand anywhere: --check, --watch,
// --help, --version, and "--name value" for a setting; "--" ends them.
// Everything else is a parameter: the configuration file, then "/L" or an
// interrupt line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace door {

// Later ones win when several are given.
enum class CommandAction { visit, check, watch, help, version };

struct CommandLine {
  CommandAction action = CommandAction::visit;
  std::vector<std::string> parameters;
  // The settings given, by the name of their rule, in order; a later one wins.
  std::vector<std::pair<std::string, std::string>> settings;
};

// This run's command line, parsed from the process's arguments on first use.
// A malformed one ends the program: the reason and a pointer to --help on
// standard error, exit code 2; it is not a visit.
const CommandLine& doorCommandLine();

// What --help and --version print.
std::string helpText();
std::string versionText();

}  // namespace door
