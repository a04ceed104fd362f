// The kit's one window onto the driver: every call the public API makes
// into the driver's and the platform's internals goes through these, so
// that a change of how the driver keeps its state changes this file's .cpp
// and nothing else of the kit.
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

// Blocks up to ms milliseconds or until input may be waiting or a signal
// asks the door to end.
void blockForInput(int ms);

// Milliseconds on the clock of the waits.
std::int64_t monotonicMs();

// Waits ms milliseconds, nothing checked.
void pause(int ms);

}  // namespace qrib::kit
