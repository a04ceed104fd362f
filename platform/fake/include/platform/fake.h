// Control of the fake platform that the in-process tests link instead of the
// Linux one: a clock the test moves, scripted keys, instant pauses, and an
// exit path that throws instead of ending the test process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform::fake {

// Thrown by exitProgram after the exit handler has run.
struct ProgramExit {
  int code;
};

// Back to the start state: console reset, clock at 12:00:00, no keys, no
// exit handler, empty command line, the exit path armed again.
void reset();

// The clock. Pauses and input waits move it forward instead of sleeping.
void setTimeOfDay(int hour, int minute, int second);
void advanceMs(std::int64_t ms);
std::int64_t nowMs();  // milliseconds since reset()

// Keys, as the keyboard service gives them (an extended key is 0 then its
// scan code). A key is waiting once the clock has reached its time.
void pressKeys(std::initializer_list<std::uint8_t> codes);
void pressText(const std::string& text);
void pressExtended(std::uint8_t scanCode);
void pressKeysAt(std::int64_t atMs, std::initializer_list<std::uint8_t> codes);
std::size_t keysPending();

// Every pause, in milliseconds, in order.
const std::vector<int>& pauses();

// Every cursor shape set, in order.
const std::vector<std::uint16_t>& cursorShapes();

int bells();
void setTextMode(int mode);
void setSysopTerminal(bool present);
void setCommandLine(std::vector<std::string> parameters);

// What went to standard error, as UTF-8.
const std::string& stderrText();
// Standard error is the file standard input and output are (a terminal a
// caller is on).
void setStderrSharesStandardIo(bool shared);

// How often the exit handler ran since reset().
int exitHandlerRuns();

// The caller's line: what was sent since the last call, and its state.
std::string takeLineSent();
bool lineOpened();
int linePort();
// The caller's side: bytes that reach the door's receive side now or once
// the clock reaches a time; the carrier the door sees.
void callerSends(const std::string& bytes);
void callerSendsAt(std::int64_t atMs, const std::string& bytes);
void setCarrier(bool present);
// The caller hangs up once the clock reaches the time (the wait wakes then).
void hangUpAt(std::int64_t atMs);
void refuseLineOpen(bool refuse);

// The command interpreters run, in order; what a shell does while it runs
// (called inside it) and whether it starts at all.
const std::vector<std::string>& shellsRun();
void onShell(std::function<void()> action, bool starts = true);
long lineSpeed();
std::array<int, 3> lineFormat();  // data bits, parity, stop bits
// Bytes the door's ring had no room for yet, and a retry of handing them over.
std::size_t callerBytesHeldBack();
void deliverHeldBack();

// Called by waitForInput with the time it would block; tests can observe it.
const std::vector<int>& waits();

}  // namespace platform::fake
