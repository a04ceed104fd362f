// Key and line input.
#include "driver/term/input.h"

#include "driver/core/seconds.h"
#include "driver/core/supervision_hooks.h"
#include "driver/serial/charset.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/term/output.h"
#include "driver/term/term_state.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/wait.h"

#include <algorithm>
#include <string>
#include <string_view>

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
constexpr std::uint8_t escKey = 27;
constexpr std::uint8_t firstPrintable = 32;
constexpr const char* carrierMessage = "Loss of Carrier Detected!  Returning to BBS!";

[[noreturn]] void endTheDoor(const char* message, bool pause) {
  // From here the door only ends: its message and the pause run no check
  // (which could only find an ending again), and the pause gives the line
  // its time to take the message (EndingSends). In-process tests' exit path
  // throws, and the ending's rule ends with the scope.
  const EndingSends lastWords;
  supervision().noteEndingMessage(message);
  moveCursor(1, messageRow);
  setColor(14, 0);
  writeLine("");
  writeLine(message);
  if (pause) door::pauseMs(endingPauseMs);
  platform::exitProgram(0);
}

// One pass of the idle checks, then block until input may be there or the
// next check is due.
void idlePass(std::int32_t& waitReference, std::int16_t& inactivityMinutes) {
  idleChecks(waitReference, inactivityMinutes);
  door::waitForInput(msToNextCheck(waitReference));
}

}  // namespace

// Nothing else changes while nothing arrives, so a waiting door wakes only
// when something is due (input, a signal and the keyboard's own timeouts end
// the wait earlier by themselves).
int msToNextCheck(std::int32_t waitReference) {
  // The idle interval ends once secondsSince() exceeds it.
  const std::int64_t intervalEnd = msUntilSecondsSince(waitReference, idleIntervalSeconds + 1);
  return static_cast<int>(std::min(intervalEnd, supervision().msToTimeLimit()));
}

void waitWithChecks(int ms) {
  const std::int64_t deadline = platform::monotonicMs() + std::max(ms, 0);
  for (bool starts = true;; starts = false) {
    if (remoteVisit() && !carrierPresent()) endForCarrierLoss();
    // The sysop's keys act; an ordinary one is dropped, since a wait that
    // left it waiting would come straight back for it.
    while (platform::keyPressed()) readLocalKey();
    const std::int64_t due = supervision().waitPass(starts, false);  // may end the door, or run the shell or chat
    const std::int64_t left = deadline - platform::monotonicMs();
    if (left <= 0) return;
    door::waitForInput(static_cast<int>(std::min(left, due)));
  }
}

void idleChecks(std::int32_t& waitReference, std::int16_t& inactivityMinutes) {
  if (secondsSince(waitReference) > idleIntervalSeconds) {
    supervision().drawStatusLine(false);
    waitReference = secondsOfDay();
    if (++inactivityMinutes == idleIntervalsToEnd) endTheDoor("Keyboard input time has expired!", true);
  }
  if (supervision().minutesRemaining() < 1) endForTimeUsedUp();
  supervision().releaseTimeSlice();
}

namespace {

// How long the rest of something the caller's terminal sends at once (a
// UTF-8 character, an escape sequence) may take to follow the byte before
// it: two ticks, 55 to 110 ms. A terminal sends such a thing in one write,
// and a line that splits the write between reads delivers the rest far
// sooner, even at 300 bit/s; a typist's next key comes far later.
constexpr std::uint16_t restGapTicks = 2;
constexpr int msPerTick = 55;

// The caller's decoded keys taken from the ring but not handed out yet
// (callerAhead, in the terminal's part of the state) are the bytes of a
// character cut short, the byte that showed an escape sequence had ended, the
// rest of a sequence getKey hands out byte by byte. They come before the
// ring's.

// True once waiting() holds, false when it still does not within the gap
// (or a sysop's key, or a hang-up, ends the wait first).
bool comesWithinGap(bool (*waiting)()) {
  const std::uint16_t start = platform::tickCount();
  for (;;) {
    if (waiting()) return true;
    const auto waited = static_cast<std::uint16_t>(platform::tickCount() - start);
    if (waited >= restGapTicks || platform::keyPressed() || !carrierPresent()) return false;
    door::waitForInput((restGapTicks - waited) * msPerTick);
  }
}

// Decodes the ring's bytes into callerAhead until it holds a key; a lead
// byte whose character does not go on in time is a key as it is.
void decodeCallerKey() {
  DecodedBytes keys{};
  std::size_t count = 0;
  while (count == 0) {
    count = decodeTyping(termState().typing, receiveByte(), keys);
    if (count == 0 && !comesWithinGap(dataWaiting)) count = endTypedCharacter(termState().typing, keys);
  }
  termState().callerAhead.append(reinterpret_cast<const char*>(keys.data()), count);
}

}  // namespace

bool callerKeyWaiting() {
  TermState& input = termState();
  if (input.afterCallerCr && !input.callerAhead.empty()) {
    input.afterCallerCr = false;
    if (input.callerAhead.front() == lineFeed || input.callerAhead.front() == nul) input.callerAhead.erase(0, 1);
  } else if (input.afterCallerCr && dataWaiting()) {
    input.afterCallerCr = false;
    // dataWaiting() has seen the slot at the head filled; it is read in place.
    const std::uint8_t next = peekByte();
    if (next == lineFeed || next == nul) receiveByte();
  }
  return !input.callerAhead.empty() || dataWaiting();
}

std::uint8_t receiveCallerKey() {
  TermState& input = termState();
  if (input.callerAhead.empty()) decodeCallerKey();
  const auto byte = static_cast<std::uint8_t>(input.callerAhead.front());
  input.callerAhead.erase(0, 1);
  input.afterCallerCr = byte == enterKey;
  return byte;
}

void endForCarrierLoss() { endTheDoor(carrierMessage, false); }
void endForTimeUsedUp() { endTheDoor("Sorry, your time has expired!", true); }

std::uint8_t readLocalKey() {
  const std::uint8_t code = platform::readKey();
  if (code != 0) return code;
  supervision().handleSysopKey(platform::readKey());
  return 0;
}

namespace {

// Waits for the next key as getKey does; fromCaller tells whose it is.
std::uint8_t waitForKey(bool& fromCaller) {
  for (;;) {
    std::int32_t waitReference = secondsOfDay();
    supervision().drawStatusLine(false);
    std::int16_t inactivityMinutes = 0;
    const bool remote = remoteVisit();
    if (remote && !carrierPresent()) endTheDoor(carrierMessage, false);
    for (;;) {
      if (platform::keyPressed()) {
        const std::uint8_t key = readLocalKey();
        if (key != 0) {
          fromCaller = false;
          return key;
        }
        break;  // a sysop key was handled: the wait starts again
      }
      if (remote && callerKeyWaiting()) {
        fromCaller = true;
        return receiveCallerKey();
      }
      // A modem's hang-up text would arrive as bytes and end the next wait; a
      // Linux line reports the hang-up itself, so the wait ends on it at once.
      if (remote && !carrierPresent()) endTheDoor(carrierMessage, false);
      idlePass(waitReference, inactivityMinutes);
    }
  }
}

// Escape sequences from the caller's terminal. Its keys for the cursor, the
// function keys and the like, and its answers to queries, come as
// CSI (ESC [, parameter and intermediate bytes 20h-3Fh, a final 40h-7Eh),
// SS3 (ESC O and one byte 40h-7Eh), or a lone ESC (the Esc key). The rule:
// the rest of a sequence is what follows its ESC with no gap longer than
// restGapTicks. ESC followed by anything else, or by nothing in time, is a
// lone ESC, and whatever comes after it is a key of its own: an Esc key
// pressed before an ordinary key never swallows it. A byte that cannot go on
// the sequence under way (a control, ESC, a byte from 80h) ends it and is
// read afresh; a sysop's key pressed meanwhile ends the wait too.
// Longer runs of parameter bytes count as ended, so no caller holds the line.
constexpr std::size_t maxSequenceBytes = 32;

// The caller's next key if it comes within the gap; false when none does.
bool nextSequenceByte(std::uint8_t& byte) {
  if (!comesWithinGap(callerKeyWaiting)) return false;
  byte = receiveCallerKey();
  return true;
}

// The caller has just sent ESC: takes the rest of its sequence into rest
// (without the ESC). True when the sequence ended with its final byte.
bool takeSequenceRest(std::string& rest) {
  std::uint8_t byte = 0;
  if (!nextSequenceByte(byte)) return false;
  if (byte != '[' && byte != 'O') {
    termState().callerAhead.insert(termState().callerAhead.begin(), static_cast<char>(byte));
    return false;
  }
  const bool csi = byte == '[';
  rest += static_cast<char>(byte);
  while (rest.size() < maxSequenceBytes) {
    if (!nextSequenceByte(byte)) return false;
    if (byte >= 0x40 && byte <= 0x7E) {
      rest += static_cast<char>(byte);
      return true;
    }
    if (!csi || byte < 0x20 || byte > 0x3F) {
      termState().callerAhead.insert(termState().callerAhead.begin(), static_cast<char>(byte));
      return false;
    }
    rest += static_cast<char>(byte);
  }
  return false;
}

// A cursor-position report, ESC [ row ; col R (the rest after ESC): the
// answer to the ANSI probe, when it comes after the probe stopped waiting.
bool isCursorReport(std::string_view rest) {
  if (rest.size() < 2 || rest.front() != '[' || rest.back() != 'R') return false;
  const std::string_view middle = rest.substr(1, rest.size() - 2);
  return std::all_of(middle.begin(), middle.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// The next key. A sequence from the caller is dropped whole when
// dropSequences; otherwise only a cursor-position report is, and any other
// sequence is handed out as it came, byte by byte.
std::uint8_t nextKey(bool dropSequences) {
  for (;;) {
    bool fromCaller = false;
    const std::uint8_t key = waitForKey(fromCaller);
    if (!fromCaller || key != escKey) return key;
    std::string rest;
    const bool ended = takeSequenceRest(rest);
    if (dropSequences || (ended && isCursorReport(rest))) continue;
    termState().callerAhead.insert(0, rest);
    return key;
  }
}

}  // namespace

std::uint8_t getKey() { return nextKey(false); }

std::uint8_t getTextKey() { return nextKey(true); }

bool takeCallerTextKey(std::uint8_t& key) {
  key = receiveCallerKey();
  if (key != escKey) return true;
  std::string rest;
  takeSequenceRest(rest);
  return false;
}

void readLine(std::string& result, int maxLength) {
  // The working line holds at most a door string's 255 bytes.
  const std::size_t limit = std::min(static_cast<std::size_t>(maxLength <= 0 ? defaultLineLength : maxLength), maxStringLength);
  std::string line;
  for (;;) {
    const std::uint8_t key = getTextKey();
    if (key == backspaceKey || key == deleteKey) {
      if (!line.empty()) {
        line.pop_back();
        writeText("\b \b");
      }
    } else if (key == enterKey) {
      result = line;
      writeLine("");
      return;
    } else if (key >= firstPrintable && key != deleteKey && line.size() < limit) {
      line += static_cast<char>(key);
      writeText(std::string_view(&line.back(), 1));
    }
  }
}

}  // namespace door
