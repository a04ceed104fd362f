// File display with a more-prompt, and ANSI detection.
#include "driver/term/file_display.h"

#include "driver/core/supervision_hooks.h"
#include "driver/serial/charset.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/strings.h"
#include "driver/setup/text_file.h"
#include "driver/term/charset_probe.h"
#include "driver/term/input.h"
#include "driver/term/output.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace door {
namespace {

constexpr int linesPerPage = 24;
constexpr const char* morePrompt = "<S>top, <N>onstop, <ENTER> to continue";
constexpr int morePromptLength = 38;
constexpr int ticksPerSecond = 18;
constexpr std::uint8_t escByte = 0x1B;
// The cursor-position request, then four erase groups for what a terminal
// without ANSI shows of it.
constexpr const char* ansiProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
// A tick of the PC timer, rounded up: how long to block between tick checks.
constexpr int msPerTick = 55;
// The quiet after a complete answer to the probe.
constexpr int answeredQuietMs = 100;

// The more-prompt; false when the caller chose to stop.
bool morePromptContinues(bool& nonstop) {
  const int foreground = foregroundColor();
  const int background = backgroundColor();
  setColor(15, 0);
  writeText(morePrompt);
  setColor(foreground, background);
  std::uint8_t key = 0;
  do key = upperCase(getKey());
  while (key != 'S' && key != 'N' && key != '\r');
  if (key == 'S') return false;
  if (key == 'N') nonstop = true;
  for (int i = 0; i < morePromptLength; ++i) writeText("\b \b");
  return true;
}

}  // namespace

void showFile(std::string_view fileName, bool pause) {
  TextFile file;
  if (openTextFile(file, fileName) != 0) return;
  int lineCount = 0;
  bool nonstop = false;
  std::string spill;
  do {
    const std::string_view line = readTextLineView(file, maxStringLength, spill);
    if (textFileFailed(file)) {
      const int error = file.error;
      closeTextFile(file);
      platform::runtimeError(error, "reading", fileName);
    }
    writeLine(line);
    ++lineCount;
    if (pause && lineCount == linesPerPage && !nonstop) {
      lineCount = 0;
      if (!morePromptContinues(nonstop)) break;
    }
  } while (!atEndOfText(file));
  const int closeError = closeTextFile(file);
  if (closeError != 0) platform::runtimeError(closeError, "closing", fileName);
}

namespace {

// The next byte from the caller within countdown ticks, or -1; what is left
// of the ticks stays in countdown. The driver's checks run meanwhile (the
// sysop's keys, the time limit), as in any wait that takes no text. With a
// quiet (ms >= 0) it blocks once, for at most that long, and a wait that
// brought nothing ends it.
std::int16_t waitTicks(int& countdown, int quietMs = -1) {
  std::uint16_t noted = platform::tickCount();
  bool starts = true;
  for (;;) {
    if (!carrierPresent()) {
      supervision().noteEnding("carrier loss during ANSI detection");
      platform::exitProgram(0);
    }
    supervision().waitPass(starts, false);  // may end the program
    starts = false;
    const std::uint16_t now = platform::tickCount();
    if (now != noted) {
      // Every tick that passed counts, however long the wait blocked.
      countdown -= static_cast<std::uint16_t>(now - noted);
      noted = now;
    }
    if (dataWaiting()) return receiveByte();
    if (countdown <= 0 || quietMs == 0) return -1;
    std::int64_t ms = std::min<std::int64_t>(countdown * msPerTick, supervision().msToTimeLimit());
    if (quietMs > 0) {
      ms = std::min<std::int64_t>(ms, quietMs);
      quietMs = 0;  // the next pass takes what came, or ends the quiet
    }
    door::waitForInput(static_cast<int>(ms));
  }
}

}  // namespace

std::int16_t waitRemoteByte(int seconds) {
  int countdown = seconds * ticksPerSecond;
  return waitTicks(countdown);
}

bool detectAnsi() {
  if (!remoteVisit()) return true;
  while (carrierPresent() && dataWaiting()) receiveByte();
  writeText(ansiProbe);
  const int seconds = caller().baudRate < 2400 ? 6 : 3;
  // The first probe of an "auto" line also settles its charset.
  const bool probingCharset = charsetProbePending();
  // The whole probe takes at most its seconds, however the caller trickles.
  int total = seconds * ticksPerSecond;
  std::int16_t byte = waitTicks(total);
  if (byte != escByte) {
    if (probingCharset) settleCallerCharset(Charset::cp437);
    return false;
  }
  CharsetProbe charsetProbe;
  // The answer is complete with its cursor-position report (and, while the
  // charset is probed, the column test's two); a short quiet after it takes
  // what still comes as line noise. An answer that is no report ends with a
  // second in which nothing more came.
  ReportReader answer;
  int reports = 0;
  const int reportsInAnswer = probingCharset ? 3 : 1;
  for (;;) {
    if (probingCharset) charsetProbeTake(charsetProbe, static_cast<std::uint8_t>(byte));
    CursorReport report;
    if (readReport(answer, static_cast<std::uint8_t>(byte), report)) ++reports;
    if (total <= 0) break;
    int quiet = std::min(ticksPerSecond, total);
    const int before = quiet;
    byte = waitTicks(quiet, reports >= reportsInAnswer ? answeredQuietMs : -1);
    total -= before - quiet;
    if (byte == -1) break;
  }
  if (probingCharset) charsetProbeFinish(charsetProbe);
  return true;
}

}  // namespace door
