// The door driver's public header: what a door program uses, and nothing of
// the driver's inner workings. A door built against the installed library
// includes <qrib/door.h> (which brings the record, the command line, text
// files and shared files beside it); the board in app/ includes nothing
// else of the driver or the platform (scripts/check-layers.sh).
//
// These are the driver's and the platform's own operations, declared here
// with the signatures they are defined with; the test PublicHeader checks
// that every one of them is there.
#pragma once

#include "qrib/caller.h"
#include "qrib/command_line.h"
#include "qrib/door_file.h"
#include "qrib/files.h"
#include "qrib/text_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- The program: its start, its ending, runtime errors.

// Called once by main() before anything else: makes sure descriptors 0 to 2
// are open, keeps the command line and routes SIGINT, SIGTERM and SIGHUP to
// the exit path.
void startProcess(int argc, char** argv);

// Ends the program: the exit handler start-up installed runs once (the
// colour reset, the line closed, the visit log's ending line), then the
// process ends with the code. Every ending of the door comes here.
[[noreturn]] void exitProgram(int code);

// An unhandled input or output error: the exit handler runs, then
// "Runtime error N" is reported on the local console and on standard error,
// and N is the exit code.
[[noreturn]] void runtimeError(int dosErrorNumber);
// The same, naming what failed: the line "qrib: OPERATION FILE: REASON"
// ("qrib: writing Qrib.dat: No space left on device") comes before
// "Runtime error N" on standard error and is in the visit log's ending line;
// the reason is the system's for the file call that failed with N. The
// number and the exit code are those of runtimeError(N).
[[noreturn]] void runtimeError(int dosErrorNumber, std::string_view operation, std::string_view fileName);

// Writes text to standard error as UTF-8 (the bytes are code page 437), with
// control bytes other than line ends and tabs escaped as \xHH: diagnostics a
// sysop finds in the BBS's log, never standard output.
void reportToStderr(std::string_view cp437Text);

// ---- Pauses, the clock, waiting for input.

// Waits at least ms milliseconds; never returns early. The screen is brought
// up to date first.
void pauseMs(int ms);

// A 16-bit counter that advances about 18.2 times a second, like the BIOS
// timer word.
std::uint16_t tickCount();

// Blocks until a sysop key or a byte from the caller may be waiting, a signal
// asks the door to end, or ms milliseconds have passed; whichever is first.
// May return early without cause; a door tests its sources again.
void waitForInput(int ms);

// ---- The sysop's terminal.

// True when a key (or the second half of an extended key) is waiting at the
// sysop's keyboard. Never blocks. Always false without a sysop's terminal.
bool keyPressed();

// True when a sysop's terminal shows the door's screen and gives keys.
bool hasSysopTerminal();

// Hands the sysop's terminal back to ordinary line mode (for output of the
// door's own on standard output); nothing is drawn after it.
void suspendPresenter();

}  // namespace platform

namespace door {

// ---- Start-up, the check report, the watcher.

// Prepares the visit before the door runs: the exit handler, the
// configuration and the drop file (the caller record), the visit log, the
// caller's line, the start time, the local screen, the status line and the
// node's screen for watchers. A setup failure ends the program with its
// message.
void driverStartup();

// qrib --check: start-up as a visit would run it up to and including the
// choice of the caller's line, then what the driver understood, as JSON:
// beside the caller record, the door's directory, doorFiles as checked
// (nullptr: no files), the visit log and a verdict. Opens no line, draws no
// screen, writes no file.
std::string runCheck(DoorFileList doorFiles);

// What --check writes on standard output: the report as it is; or, when
// standard output is the caller's line (the line checked is the door's
// standard input and output, and standard output a terminal or socket), one
// plain line in its place, the report going to the visit log as one line
// ("check: report {...}") and to standard error when that is not the
// caller's line too.
std::string checkOutput(const std::string& report);

// --watch [NODE]: the sysop's view of a running door from any terminal in
// the door's directory. The parameters are those after the options.
[[noreturn]] void runWatcher(const std::vector<std::string>& parameters);

// ---- Output: to the local screen and, on a remote visit, to the caller.

void writeText(std::string_view text);
void writeLine(std::string_view text);
// PC text colours (0 to 15); nothing when the caller has no ANSI.
void setColor(int foreground, int background);
void clearScreen();

// Shows a text file line by line on both sides; with pause, stops every 24
// lines at a more-prompt. A file that cannot be opened is skipped silently.
void showFile(std::string_view fileName, bool pause);

// True on a local visit; otherwise asks the caller's terminal for the cursor
// position and answers whether a reply beginning with ESC came.
bool detectAnsi();

// ---- Input: the caller's keys and the sysop's, merged.

// Waits for and returns the next key: a local ordinary key's code, or a
// caller's byte exactly as received. Ends the door on carrier loss,
// inactivity or the end of the caller's time.
std::uint8_t getKey();

// Reads a line, echoed as typed, until Enter; result is set only then.
// Backspace and DEL both erase the last character. maxLength of 0 or less
// means 80; it must not exceed 255.
void readLine(std::string& result, int maxLength);

// Reads one key from the sysop's keyboard (only when platform::keyPressed()
// said one is waiting): a sysop key acts, an ordinary key's code is
// returned, 0 after an extended key.
std::uint8_t readLocalKey();

// a to z to capitals; every other byte (code page 437 letters included)
// stays as it is.
std::string upperCase(std::string text);
std::uint8_t upperCase(std::uint8_t byte);

// ---- The caller's line and time, and ending the door.

// True while the caller's line is open and its carrier holds; a local visit
// has no line, so a door asks only on a remoteVisit().
bool carrierPresent();

// Whole minutes the caller has left of the visit (below 1: the time is up).
std::int16_t minutesRemaining();

// The endings of a wait of the door's own (one that does not use getKey),
// with their messages to the caller and their exit codes.
[[noreturn]] void endForCarrierLoss();
[[noreturn]] void endForTimeUsedUp();

// Why the door is about to end, for the visit log's ending line; the first
// reason noted counts. Then platform::exitProgram ends it.
void noteEnding(std::string_view reason);

// ---- The visit log and the node's status.

// One line in the visit log: the date, time and node, then the text.
void logEvent(std::string_view text);

// Text from a caller or a file, quoted, with every control byte escaped, so
// that a line of the log stays one line.
std::string logQuoted(std::string_view cp437Text);

// What the door is doing now, in a few words ("listing the board"), for
// the sysop's list of running doors and their watchers.
void setDoorActivity(std::string_view activity);

}  // namespace door
