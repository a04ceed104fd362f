// The kit's calls that take more than one of the driver's or the
// platform's operations, or that the kit's headers must not name: the file
// errors, the clock. The kit reaches the driver through
// functions only, never by naming a variable of the driver's, so a change of
// how the driver keeps its state changes nothing here.
#pragma once

#include "qrib/result.h"

#include <string>
#include <string_view>

namespace qrib::kit {

// An error of the platform's file layer, by the number it returned, with
// the system's reason for the last failure.
Error fileError(int number);

// Milliseconds on the clock of the waits.
std::int64_t monotonicMs();

}  // namespace qrib::kit
