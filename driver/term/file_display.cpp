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
  do {
    const std::string line = readTextLine(file, maxStringLength);
    if (textFileFailed(file)) {
      const int error = file.error;
      closeTextFile(file);
      platform::runtimeError(error);
    }
    writeLine(line);
    ++lineCount;
    if (pause && lineCount == linesPerPage && !nonstop) {
      lineCount = 0;
      if (!morePromptContinues(nonstop)) break;
    }
  } while (!atEndOfText(file));
  const int closeError = closeTextFile(file);
  if (closeError != 0) platform::runtimeError(closeError);
}

std::int16_t waitRemoteByte(int seconds) {
  std::uint16_t noted = platform::tickCount();
  int countdown = seconds * ticksPerSecond;
  for (;;) {
    if (!carrierPresent()) {
      supervision.noteEnding("carrier loss during ANSI detection");
      platform::exitProgram(0);
    }
    if (dataWaiting()) return receiveByte();
    const std::uint16_t now = platform::tickCount();
    if (now != noted) {
      // Every tick that passed counts, however long the wait blocked.
      countdown -= static_cast<std::uint16_t>(now - noted);
      noted = now;
      if (countdown <= 0) return -1;
    }
    platform::waitForInput(countdown * msPerTick);
  }
}

bool detectAnsi() {
  if (!remoteVisit()) return true;
  while (carrierPresent() && dataWaiting()) receiveByte();
  writeText(ansiProbe);
  const int seconds = caller.baudRate < 2400 ? 6 : 3;
  // The first probe of an "auto" line also settles its charset.
  const bool probingCharset = charsetProbePending();
  std::int16_t byte = waitRemoteByte(seconds);
  if (byte != escByte) {
    if (probingCharset) settleCallerCharset(Charset::cp437);
    return false;
  }
  CharsetProbe charsetProbe;
  do {
    if (probingCharset) charsetProbeTake(charsetProbe, static_cast<std::uint8_t>(byte));
  } while (carrierPresent() && (byte = waitRemoteByte(1)) != -1);
  if (probingCharset) charsetProbeFinish(charsetProbe);
  return true;
}

}  // namespace door
