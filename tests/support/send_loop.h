// Sending as the driver drives it, over a line a test plays: where the
// sending rule hands a wait back, the driver's checks run (io.waitPass) and
// the line's wait blocks (io.wait), as the door's own send wait does, until
// nothing is held. With a deadline the rule waits itself and runs no checks.
#pragma once

#include "../../platform/common/send_budget.h"

#include <cstdint>

namespace testing_send {

template <typename Io>
void sendWithChecks(platform::SendQueue& queue, Io& io, std::int64_t deadline = -1,
                    platform::SendUntil until = platform::SendUntil::empty) {
  for (;;) {
    const platform::SendWait wait = platform::sendQueued(queue, io, deadline, until);
    if (deadline >= 0 || !wait.held) return;
    io.waitPass(wait.starts);
    if (wait.forOutput || io.held()) io.wait(wait.forOutput, wait.ms);  // XON may have come meanwhile
  }
}

}  // namespace testing_send
