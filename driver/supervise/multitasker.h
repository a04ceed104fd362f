// Giving idle time back to a multitasker. No DOS multitasker exists on Linux:
// every probe answers no and the input wait blocks in poll() instead.
#pragma once

#include <cstdint>

namespace door {

extern std::int16_t multitaskerKind;  // 0 none, 1 DESQview, 2 Windows, 3 OS/2 2.0, 4 OS/2 2.1

std::int16_t detectMultitasker();
void releaseTimeSlice();

}  // namespace door
