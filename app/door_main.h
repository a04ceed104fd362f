// The visit: title screen, board listing, the security rule, the add
// question, the entry dialogue and the closing banner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrib {

inline constexpr std::string_view doorTitle = "The Qrib v5.3";
inline constexpr std::string_view closingName = "The Qrib 5.3";
inline constexpr std::string_view addPrompt = "Do you wish to add to the Qrib? ";
// How long the title screen and the closing banner stay before the door goes on.
inline constexpr int screenPauseMs = 2000;

// Runs the visit after the driver's start-up, and ends the program.
[[noreturn]] void runDoor();

// Clears the screen and shows the ANSI or the plain title screen.
void showTitle();

// The closing banner.
void showClosing();

// The door's own files, for --check: the settings file, the two title
// screens it names (read from it) and the board.
std::vector<std::string> doorFiles();

}  // namespace qrib
