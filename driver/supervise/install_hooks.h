// Supervision's side of the lower layers' hooks (driver/core/supervision_hooks.h).
#pragma once

namespace door {

// Points every hook at supervision: the status line, the sysop's keys, the
// caller's time, the send wait and the visit log. Start-up and the --check
// report run it first; an in-process test's reset does too.
void installSupervision();

}  // namespace door
