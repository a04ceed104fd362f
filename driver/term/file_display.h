// Showing text files with a more-prompt, and finding out whether the
// caller's terminal speaks ANSI.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// Shows a text file line by line on both sides; with pause, stops every 24
// lines at a more-prompt. A file that cannot be opened is skipped silently.
void showFile(std::string_view fileName, bool pause);

// True on a local visit; otherwise sends a cursor-position request and
// answers whether a reply beginning with ESC came.
bool detectAnsi();

// The next byte from the caller within the seconds, or -1 when none came.
// Ends the program when the carrier is gone.
std::int16_t waitRemoteByte(int seconds);

}  // namespace door
