// Parsing the door's command line. What a line holds, and what a door asks
// of it (this run's line, the help and version texts), is in
// command_line_parts.h.
#pragma once

#include "driver/setup/settings.h"
#include "driver/setup/command_line_parts.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace door {

// False, with a one-line reason, when the arguments are not a command line
// of the door (an unknown option, a setting without a value or with a value
// its rule does not take).
bool parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line, std::string& error);

// The command line's settings over those of the configuration file.
void applyCommandLineSettings();

// Forgets the parsed command line, so the next use parses again (tests).
void resetCommandLine();

}  // namespace door
