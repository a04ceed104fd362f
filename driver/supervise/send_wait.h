// What the door does while sending waits on the caller's line.
#pragma once

namespace door {

// Installed as the line's wait hook: runs while the caller's XOFF, or a line
// that takes nothing, holds the door's output back, once as the wait starts
// and then at least once a second. It does what a key wait does while
// nothing comes: the sysop's extended keys act (ordinary keys stay for the
// next key wait), the status line is redrawn each idle minute, three idle
// minutes end the door, and so does the end of the caller's time. A byte
// from the caller or a handled sysop key starts the idle count again, as
// does the line taking output (a new wait). Signals and carrier loss are
// acted on by the line's own wait.
void sendWaitPass(bool starts);

}  // namespace door
