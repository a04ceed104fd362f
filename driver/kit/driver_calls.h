// The kit's calls that take more than one of the driver's or the
// platform's operations, or that the kit's headers must not name: the file
// errors, the checks of a wait, the clock. The kit reaches the driver through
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

// One pass of the checks a wait runs: a sysop key acts (an ordinary one is
// dropped), a hang-up and the end of the caller's time end the visit.
void waitChecks();

// Blocks up to ms milliseconds (and no longer than until the caller's time
// may run out) or until input may be waiting or a signal asks the door to end.
void blockForInput(int ms);

// Milliseconds on the clock of the waits.
std::int64_t monotonicMs();

// Waits ms milliseconds, nothing checked.
void pause(int ms);

}  // namespace qrib::kit
