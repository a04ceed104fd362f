// Key and line input.
#include "driver/term/input.h"

#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/multitasker.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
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
constexpr const char* carrierMessage = "Loss of Carrier Detected!  Returning to BBS!";

[[noreturn]] void endTheDoor(const char* message, bool pause) {
  noteEndingMessage(message);
  moveCursor(1, messageRow);
  setColor(14, 0);
  writeLine("");
  writeLine(message);
  if (pause) platform::pauseMs(endingPauseMs);
  platform::exitProgram(0);
}

enum class WaitResult { key, restart };

// One pass of the idle checks: the idle interval, the time limit, the time
// slice. Then block until input may be there or the next check is due.
void idlePass(std::int32_t& waitReference, std::int16_t& inactivityMinutes) {
  if (secondsSince(waitReference) > idleIntervalSeconds) {
    drawStatusLine(false);
    waitReference = secondsOfDay();
    if (++inactivityMinutes == idleIntervalsToEnd) endTheDoor("Keyboard input time has expired!", true);
  }
  if (minutesRemaining() < 1) endTheDoor("Sorry, your time has expired!", true);
  if (multitaskerKind != 0) releaseTimeSlice();
  platform::waitForInput(platform::msToNextSecond());
}

}  // namespace

std::uint8_t readLocalKey() {
  const std::uint8_t code = platform::readKey();
  if (code != 0) return code;
  handleSysopKey(platform::readKey());
  return 0;
}

std::uint8_t getKey() {
  for (;;) {
    std::int32_t waitReference = secondsOfDay();
    drawStatusLine(false);
    std::int16_t inactivityMinutes = 0;
    const bool remote = remoteVisit();
    if (remote && !carrierPresent()) endTheDoor(carrierMessage, false);
    for (;;) {
      if (platform::keyPressed()) {
        const std::uint8_t key = readLocalKey();
        if (key != 0) return key;
        break;  // a sysop key was handled: the wait starts again
      }
      if (remote && dataWaiting()) return receiveByte();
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
    if (key == backspaceKey) {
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
