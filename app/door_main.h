// The visit: title screen, board listing, the security rule, the add
// question, the entry dialogue and the closing banner.
#pragma once

#include "qrib/qrib.h"

#include <chrono>
#include <string_view>
#include <vector>

namespace graffiti {

struct Visit;

inline constexpr std::string_view doorTitle = "The Qrib v5.3";
inline constexpr std::string_view closingName = "The Qrib 5.3";
inline constexpr std::string_view addPrompt = "Do you wish to add to the Qrib? ";
// How long the title screen and the closing banner stay before the door goes on.
inline constexpr std::chrono::milliseconds screenPause{2000};

// What the door is, for the kit: its name, version, title and the
// paragraph of --help.
qrib::Identity identity();

// Runs the visit after the driver's start-up, and ends the program.
[[noreturn]] void runDoor(Visit& visit);

// Clears the screen and shows the ANSI or the plain title screen.
void showTitle(Visit& visit);

// The closing banner.
void showClosing(Visit& visit);

// What a caller is told in place of the add question when the board cannot
// be appended to.
inline constexpr std::string_view boardClosedText = "The wall of the Qrib takes no new marks just now.";

// The door's own files, checked for --check: the settings file (parsed), the
// two title screens it names and the board (read and appended to, neither
// done). Nothing is written.
std::vector<qrib::FileCheck> doorFiles();

}  // namespace graffiti
