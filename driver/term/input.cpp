// Key and line input.
#include "driver/term/input.h"

#include "driver/core/seconds.h"
#include "driver/core/supervision_hooks.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/term/output.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/wait.h"

#include <algorithm>

namespace door {
namespace {

// An idle interval ends when more than this many whole seconds have passed.
constexpr std::int32_t idleIntervalSeconds = 60;
constexpr std::int16_t idleIntervalsToEnd = 3;
constexpr int endingPauseMs = 1000;
constexpr int messageRow = 23;
constexpr std::uint8_t enterKey = 13;
constexpr std::uint8_t backspaceKey = 8;
// What xterm, tmux, PuTTY and most other clients send for Backspace.
constexpr std::uint8_t deleteKey = 127;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t nul = 0;
constexpr const char* carrierMessage = "Loss of Carrier Detected!  Returning to BBS!";

bool ending = false;  // an ending is writing its message

[[noreturn]] void endTheDoor(const char* message, bool pause) {
  // An ending found again while the first one's message is still going out
  // (its pause waits on a line that holds the output back) goes straight to
  // the exit path: the message is on its way already.
  if (ending) platform::exitProgram(0);
  ending = true;
  // The flag falls again only when the ending unwinds (the in-process tests'
  // exit path throws); a real ending never returns.
  struct Unwind {
    ~Unwind() { ending = false; }
  } unwind;
  supervision.noteEndingMessage(message);
  moveCursor(1, messageRow);
  setColor(14, 0);
  writeLine("");
  writeLine(message);
  if (pause) platform::pauseMs(endingPauseMs);
  platform::exitProgram(0);
}

enum class WaitResult { key, restart };

// How long the wait may block: until the first of the idle checks can
// next come true. Nothing else changes while nothing arrives, so a waiting
// door wakes only when something is due (input, a signal and the keyboard's
// own timeouts end the wait earlier by themselves).
int msToNextCheck(std::int32_t waitReference) {
  // The idle interval ends once secondsSince() exceeds it.
  const std::int64_t intervalEnd = msUntilSecondsSince(waitReference, idleIntervalSeconds + 1);
  return static_cast<int>(std::min(intervalEnd, supervision.msToTimeLimit()));
}

// One pass of the idle checks, then block until input may be there or the
// next check is due.
void idlePass(std::int32_t& waitReference, std::int16_t& inactivityMinutes) {
  idleChecks(waitReference, inactivityMinutes);
  platform::waitForInput(msToNextCheck(waitReference));
}

}  // namespace

void idleChecks(std::int32_t& waitReference, std::int16_t& inactivityMinutes) {
  if (secondsSince(waitReference) > idleIntervalSeconds) {
    supervision.drawStatusLine(false);
    waitReference = secondsOfDay();
    if (++inactivityMinutes == idleIntervalsToEnd) endTheDoor("Keyboard input time has expired!", true);
  }
  if (supervision.minutesRemaining() < 1) endForTimeUsedUp();
  supervision.releaseTimeSlice();
}

bool afterCallerCr = false;

bool callerKeyWaiting() {
  if (afterCallerCr && dataWaiting()) {
    afterCallerCr = false;
    // dataWaiting() has seen the slot at the head filled; it is read in place.
    const std::uint8_t next = rxRing[rxHead.load(std::memory_order_relaxed)];
    if (next == lineFeed || next == nul) receiveByte();
  }
  return dataWaiting();
}

std::uint8_t receiveCallerKey() {
  const std::uint8_t byte = receiveByte();
  afterCallerCr = byte == enterKey;
  return byte;
}

void endForCarrierLoss() { endTheDoor(carrierMessage, false); }
void endForTimeUsedUp() { endTheDoor("Sorry, your time has expired!", true); }

std::uint8_t readLocalKey() {
  const std::uint8_t code = platform::readKey();
  if (code != 0) return code;
  supervision.handleSysopKey(platform::readKey());
  return 0;
}

std::uint8_t getKey() {
  for (;;) {
    std::int32_t waitReference = secondsOfDay();
    supervision.drawStatusLine(false);
    std::int16_t inactivityMinutes = 0;
    const bool remote = remoteVisit();
    if (remote && !carrierPresent()) endTheDoor(carrierMessage, false);
    for (;;) {
      if (platform::keyPressed()) {
        const std::uint8_t key = readLocalKey();
        if (key != 0) return key;
        break;  // a sysop key was handled: the wait starts again
      }
      if (remote && callerKeyWaiting()) return receiveCallerKey();
      // A modem's hang-up text would arrive as bytes and end the next wait; a
      // Linux line reports the hang-up itself, so the wait ends on it at once.
      if (remote && !carrierPresent()) endTheDoor(carrierMessage, false);
      idlePass(waitReference, inactivityMinutes);
    }
  }
}

void readLine(std::string& result, int maxLength) {
  // The working line holds at most a door string's 255 bytes.
  const std::size_t limit = std::min(static_cast<std::size_t>(maxLength <= 0 ? defaultLineLength : maxLength), maxStringLength);
  std::string line;
  for (;;) {
    const std::uint8_t key = getKey();
    if (key == backspaceKey || key == deleteKey) {
      if (!line.empty()) {
        line.pop_back();
        writeText("\b");
      }
    } else if (key == enterKey) {
      result = line;
      writeLine("");
      return;
    } else if (line.size() < limit) {
      line += static_cast<char>(key);
      writeText(std::string_view(&line.back(), 1));
    }
  }
}

}  // namespace door
