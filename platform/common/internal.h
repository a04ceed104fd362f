// Pieces shared by the Linux and the fake platform; not for the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Records the cursor shape in the cell screen's state.
void storeCursorShape(std::uint16_t shape);

// The text of a runtime error report, without line end.
std::string runtimeErrorText(int dosErrorNumber);

// What a runtime error failed at, without "qrib: " or line end: the
// operation, the file and the reason ("writing Qrib.dat: No space left on
// device").
std::string runtimeErrorContext(int dosErrorNumber, std::string_view operation, std::string_view fileName);

// A symbolic link is followed only when its owner is this user or root, as
// the kernel's protected-symlinks rule has it for shared directories: a link
// another user planted (beside a board in a directory they may write) would
// have the door read or write, with its own rights, a file of their choosing.
// True for a path that is no link.
bool symlinkTrusted(const std::string& path);

}  // namespace platform
