// Seams between the pieces of the Linux platform; not for the driver.
#pragma once

#include <string>
#include <vector>

namespace platform::linux_ {

// The sysop's keyboard as the input wait sees it.
int keyboardFd();            // descriptor to poll, or -1 when there is no keyboard
int keyboardTimeoutMs();     // how long a half-received key sequence may wait, or -1
void keyboardReadable();     // bytes are there: read and decode them
void keyboardTimedOut();     // the pause after a half-received sequence has passed

// The presenter's part of ending the program: give the terminal back.
void stopPresenter();

// The signal that asked the door to end, handled at the next wait or pause.
// Ends the program and does not return when one is pending.
void handlePendingSignal();
int signalFd();  // readable when a signal is pending

// Blocks until the line's receive side reports something (a byte stored,
// XON, a hang-up), a signal arrives, or ms pass.
void waitForLineEvent(int ms);

// Called once by main() before anything else.
void initProcess(int argc, char** argv);

}  // namespace platform::linux_
