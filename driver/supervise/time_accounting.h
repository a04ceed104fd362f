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

// Milliseconds until secondsSince(reference) first reaches seconds, 0 when it
// has. Taken from one reading of the clock, so a wait of that long wakes in
// the very second the check becomes true.
std::int64_t msUntilSecondsSince(std::int32_t reference, std::int32_t seconds);

// Milliseconds until minutesRemaining() may next have fallen below 1: the
// moment the caller's time runs out, or, when the minutes cannot be read
// that way, the next whole minute of time on (the only moments it changes).
std::int64_t msToTimeLimit();

// Takes doorStartTime from the clock (start-up does this once).
void noteDoorStartTime();

}  // namespace door
