// The caller's time: measured from the door's start against the clock, in
// whole seconds, across at most one midnight.
#pragma once

#include "driver/core/seconds.h"

#include <cstdint>

namespace door {

struct DoorStartTime {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};
extern DoorStartTime doorStartTime;

std::int16_t minutesUsed();
std::int16_t minutesRemaining();

// Milliseconds until minutesRemaining() may next have fallen below 1: the
// moment the caller's time runs out, or, when the minutes cannot be read
// that way, the next whole minute of time on (the only moments it changes).
std::int64_t msToTimeLimit();

// Takes doorStartTime from the clock (start-up does this once).
void noteDoorStartTime();

}  // namespace door
