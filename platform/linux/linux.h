// Seams between the pieces of the Linux platform; not for the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_ {

// The sysop's keyboard as the input wait sees it.
int keyboardFd();            // descriptor to poll, or -1 when there is no keyboard
int keyboardTimeoutMs();     // how long a half-received key sequence may wait, or -1
void keyboardReadable();     // bytes are there: read and decode them
void keyboardTimedOut();     // the pause after a half-received sequence has passed

// The keyboard reads the sysop's terminal only while the presenter holds it.
void startKeyboard(int fd);  // taken: read fd (terminfo is set up by then)
void stopKeyboard();         // given back (to a shell, or for good)

// The presenter's part of ending the program: give the terminal back.
// Safe when it never started or has stopped already.
void stopPresenter();

// How long the presenter's next draw may still wait for more input: -1 when
// the sysop's terminal shows the cells as they are (or there is none), 0
// when the draw is due now.
int drawHoldMsLeft();

// A string capability of the sysop's terminal from terminfo, or nullptr
// (also before the presenter has started).
const char* terminfoString(const char* capability);

// True while standard error is the terminal the presenter draws on: reports
// are held then, and written once the terminal is given back.
bool presenterHoldsStderr();
void releaseStderr();

// Milliseconds of the monotonic clock.
std::int64_t monotonicMs();

// True once the exit path has begun: nothing may wait long any more.
bool programEnding();

// The signal that asked the door to end, handled at the next wait or pause.
// Ends the program and does not return when one is pending.
void handlePendingSignal();
int signalFd();  // readable when a signal is pending
// What wakeInput() writes to, made on first use (-1 when it could not be).
int wakeDescriptor();

// Sending's wait: blocks until the line's receive side reports something (a
// byte stored, XON, a hang-up), writableFd (unless -1) can take bytes, the
// sysop types, a signal arrives, or ms pass. Keys typed are decoded and
// queued; a pending signal ends the program.
void waitForLineEvent(int ms, int writableFd);

// The caller's line as the waits see it. A wait that blocks watches the
// line itself, so that a caller's key wakes just the waiting thread.
// beginLineWatch offers what the driver's
// ring had no room for again (taken: it took some, so the wait must not
// block) and gives the descriptor to poll, -1 when there is none (no line,
// or it is gone); endLineWatch reads what poll() reported for it (ready:
// what poll() returned).
struct LineWatch {
  int fd = -1;
  short events = 0;
  bool taken = false;
};
LineWatch beginLineWatch();
void endLineWatch(const LineWatch& watch, int ready, short revents);
// Outside the waits: reads what the line has brought meanwhile (sending
// looks before each piece that does not follow right on a wait's poll of
// the line).
void takeWhatHasCome();

// How many colours the terminal on standard output shows by its terminfo
// entry ($TERM); -1 when there is none.
int terminalColours();
// The terminfo entry of TERM exists (a hardcopy terminal's too).
bool terminalTypeKnown();

// Key codes from a watcher, queued as if typed at the sysop's keyboard
// (as many as the queue has room for).
void queueKeys(std::string_view codes);
// Ctrl+C at the terminal is dropped instead of ending the program.
void ignoreCtrlBreak();

// Watching (watch_server.cpp, watch_client.cpp). The wait polls watchFd()
// for reading, when it is not -1, and calls watchReady() when it is.
int watchFd();
void watchReady();
// The door's side: an epoll descriptor for the socket and its watchers.
int watchServerFd();
void watchServerReady();
// Sends the screen to every watcher whose copy is out of date and whose
// socket has room. Called wherever the sysop's terminal is brought up to date.
void offerScreenToWatchers();
// Removes the node's socket and lets the watchers go; part of every ending.
void stopWatchServer();
// The watcher's side: its connection to the door, or -1.
int watchClientFd();

// Called once by main() before anything else.
void initProcess(int argc, char** argv);

}  // namespace platform::linux_
