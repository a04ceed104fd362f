// Supervision's checks, as the lower layers of the driver call them
// (driver/core/supervision_hooks.h).
#pragma once

namespace door {

class Supervision;

// The checks of a visit: the status line, the sysop's keys, the caller's
// time, the send wait and the visit log.
Supervision& visitSupervision();

// Registers visitSupervision() with the driver. Start-up and the --check
// report run it first; an in-process test does after the driver's reset.
void installSupervision();

}  // namespace door
