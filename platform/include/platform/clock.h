// Time of day, the BIOS tick count and pauses.
#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
  std::uint16_t hour;         // 0 to 23
  std::uint16_t minute;       // 0 to 59
  std::uint16_t second;       // 0 to 59
  std::uint16_t millisecond;  // 0 to 999: how far into the second
};

// The local time of day. It runs on the same clock as the waits and pauses:
// a wait of as many milliseconds as are left to a whole second ends in that
// second, never just before it.
TimeOfDay timeOfDay();

// Milliseconds until the time of day reaches its next whole second (1 to 1000),
// so a wait can end just as a once-a-second check falls due.
int msToNextSecond();

// Milliseconds on the clock the waits and pauses run on, which only goes
// forward (from an arbitrary start).
std::int64_t monotonicMs();

// A 16-bit counter that advances about 18.2 times a second, like the BIOS
// timer word at 0040:006Ch.
std::uint16_t tickCount();

// Waits at least ms milliseconds; never returns early. What was sent goes
// out first as far as the line takes it at once (see waitForInput), and the
// screen is brought up to date.
void pauseMs(int ms);

}  // namespace platform
