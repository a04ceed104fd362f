// The caller's time: measured from the door's start against the clock, in
// whole seconds, across at most one midnight.
#pragma once

#include <cstdint>

namespace door {

struct DoorStartTime {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};
extern DoorStartTime doorStartTime;

std::int32_t secondsOfDay();
std::int32_t secondsSince(std::int32_t reference);
std::int16_t minutesUsed();
std::int16_t minutesRemaining();

// Takes doorStartTime from the clock (start-up does this once).
void noteDoorStartTime();

}  // namespace door
