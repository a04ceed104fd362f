// Seconds of the day from the platform's clock, and intervals between them
// across at most one midnight: what every wait of the driver measures with.
#pragma once

#include <cstdint>

namespace door {

std::int32_t secondsOfDay();
std::int32_t secondsSince(std::int32_t reference);

// Milliseconds until secondsSince(reference) first reaches seconds, 0 when it
// has. Taken from one reading of the clock, so a wait of that long wakes in
// the very second the check becomes true.
std::int64_t msUntilSecondsSince(std::int32_t reference, std::int32_t seconds);

}  // namespace door
