// The caller's time: measured from the door's start against the clock, in
// whole seconds, across at most one midnight.
#pragma once

#include "driver/core/seconds.h"
#include "driver/supervise/supervise_state.h"

#include <cstdint>

namespace door {

std::int16_t minutesUsed();
std::int16_t minutesRemaining();

// Milliseconds until minutesRemaining() may next have fallen below 1: the
// moment the caller's time runs out, or, when the minutes cannot be read
// that way, the next whole minute of time on (the only moments it changes).
std::int64_t msToTimeLimit();

// Takes the door's start time (superviseState().doorStartTime) from the clock (start-up does this once).
void noteDoorStartTime();

}  // namespace door
