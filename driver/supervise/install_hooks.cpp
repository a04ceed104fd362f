#include "driver/supervise/install_hooks.h"

#include "driver/core/supervision_hooks.h"
#include "driver/supervise/multitasker.h"
#include "driver/supervise/send_wait.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"

namespace door {

namespace {

// A wait releases its slice only under a multitasker that was found.
void releaseIfShared() {
  if (multitaskerKind != 0) releaseTimeSlice();
}

}  // namespace

void installSupervision() {
  supervision = {drawStatusLine,   handleSysopKey, minutesRemaining,  msToTimeLimit,    releaseIfShared,
                 sendWaitPass,     noteEnding,     noteEndingMessage, noteDropFileType, logSetupFailure};
}

}  // namespace door
