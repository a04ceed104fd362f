// Giving idle time back to a multitasker. No DOS multitasker exists on Linux:
// every probe answers no and the input wait blocks in poll() instead.
#pragma once

#include <cstdint>

namespace door {

std::int16_t detectMultitasker();
void releaseTimeSlice();

}  // namespace door
