// What the door does in a wait that takes no text.
#pragma once

#include <cstdint>

namespace door {

// A pass of a wait that takes no text: while the caller's XOFF, or a line
// that takes nothing, holds the door's output back (sending, once as the
// wait starts and then at least once a second), in the ANSI probe's wait,
// and in a door's own timed wait. It does what a key wait does while nothing
// comes: the sysop's extended keys act (ordinary keys stay for the next key
// wait), the status line is redrawn each idle minute, three idle minutes end
// the door, and so does the end of the caller's time. A byte from the caller
// or a handled sysop key starts the idle count again, as does the line
// taking output (a new wait). Signals and carrier loss are acted on by the
// wait around it. Returns how long that wait may block before a pass has
// something to do again.
//
// While sending waits, the keys that start the sysop's chat or shell are
// held until that wait is over (sendWaitEnded): both write to the caller
// and wait for keys, which a line that holds the door's output back would
// stall, and neither runs in the middle of sending.
std::int64_t waitPass(bool starts, bool sending);
// The wait of sending is over: the chat or shell asked for meanwhile starts.
void sendWaitEnded();

}  // namespace door
