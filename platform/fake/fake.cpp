// The fake platform: everything the driver asks of Linux, answered in memory.
#include "platform/fake.h"

#include "../common/internal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/wait.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <deque>
#include <utility>

namespace platform {
namespace {

struct ScheduledKey {
  std::int64_t atMs;
  std::uint8_t code;
};

// Milliseconds since reset(), and the time of day at reset() in milliseconds.
std::int64_t elapsedMs = 0;
std::int64_t startOfDayMs = 12 * 3600 * 1000;
std::deque<ScheduledKey> keys;
std::vector<int> pauseLog;
std::vector<int> waitLog;
std::vector<std::uint16_t> shapeLog;
int bellCount = 0;
int textMode = 3;
bool sysopTerminal = true;
std::vector<std::string> parameters;
std::string nameOfProgram = "qrib";
std::string stderrBuffer;
bool stderrShared = false;
platform::ReportSink reportSink = nullptr;
ExitHandler handler = nullptr;
bool exiting = false;
ProgramEnding ending;
bool endingNoted = false;
void noteEnding(EndingCause cause, int code) {
  if (endingNoted) return;
  endingNoted = true;
  ending = {cause, code, 0, {}};
}
int handlerRuns = 0;
bool lineIsOpen = false;
int openedPort = 0;
std::string sent;
bool carrier = true;
std::int64_t hangUpTime = -1;
std::vector<std::string> shellPrograms;
std::function<void()> shellAction;
bool shellStarts = true;
bool refuseLine = false;
long speed = 0;
std::array<int, 3> format{};
LineReceiver receiver = nullptr;
struct ScheduledBytes {
  std::int64_t atMs;
  std::string bytes;
};
std::deque<ScheduledBytes> callerBytes;

// Hands the caller's bytes that are due to the receiver, as the line's
// receive side would.
void deliverCallerBytes() {
  while (!callerBytes.empty() && callerBytes.front().atMs <= elapsedMs) {
    std::string& bytes = callerBytes.front().bytes;
    if (!lineIsOpen || receiver == nullptr) {
      callerBytes.pop_front();
      continue;
    }
    const std::size_t taken = receiver(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (taken < bytes.size()) {
      bytes.erase(0, taken);  // held back until the door makes room
      return;
    }
    callerBytes.pop_front();
  }
}

constexpr std::int64_t msPerDay = 86400LL * 1000;

void runHandlerOnce() {
  if (exiting) return;
  exiting = true;
  if (handler != nullptr) {
    ++handlerRuns;
    handler();
  }
}

}  // namespace

// ---- console pieces that differ between platforms
void setCursorShape(std::uint16_t value) {
  shapeLog.push_back(value);
  storeCursorShape(value);
}
int textModeAtStart() { return textMode; }

// ---- presenter
void startPresenter() {}
void forceHeadless() { sysopTerminal = false; }
void presentScreen() {}
bool hasSysopTerminal() { return sysopTerminal; }
const std::string& sysopTerminalTypeProblem() {
  static const std::string none;
  return none;
}
void suspendPresenter() {}
void resumePresenter() {}
void ringBell() { ++bellCount; }

// ---- keyboard
bool keyPressed() { return sysopTerminal && !keys.empty() && keys.front().atMs <= elapsedMs; }
std::uint8_t readKey() {
  if (!keyPressed()) return 0;
  const std::uint8_t code = keys.front().code;
  keys.pop_front();
  return code;
}

bool takeExtendedKey(std::uint8_t& scanCode) {
  if (!sysopTerminal) return false;
  for (std::size_t at = 0; at + 1 < keys.size() && keys[at + 1].atMs <= elapsedMs; at += keys[at].code == 0 ? 2u : 1u) {
    if (keys[at].code != 0) continue;
    scanCode = keys[at + 1].code;
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at), keys.begin() + static_cast<std::ptrdiff_t>(at) + 2);
    return true;
  }
  return false;
}

// ---- clock
TimeOfDay timeOfDay() {
  const std::int64_t ms = (startOfDayMs + elapsedMs) % msPerDay;
  const auto seconds = static_cast<int>(ms / 1000);
  return {static_cast<std::uint16_t>(seconds / 3600), static_cast<std::uint16_t>(seconds / 60 % 60),
          static_cast<std::uint16_t>(seconds % 60), static_cast<std::uint16_t>(ms % 1000)};
}
int msToNextSecond() { return 1000 - static_cast<int>((startOfDayMs + elapsedMs) % 1000); }
std::int64_t monotonicMs() { return elapsedMs; }
std::uint16_t tickCount() {
  // 1193182 / 65536 ticks a second, as the PC timer runs.
  return static_cast<std::uint16_t>(elapsedMs * 1193182 / 65536 / 1000);
}
void pauseMs(int ms) {
  pauseLog.push_back(ms);
  if (ms > 0) elapsedMs += ms;
  deliverCallerBytes();
}

// ---- waiting: the clock moves to the next key or by the whole time asked
void waitForInput(int ms) {
  waitLog.push_back(ms);
  if (ms < 0) ms = 0;
  std::int64_t until = elapsedMs + ms;
  if (sysopTerminal && !keys.empty() && keys.front().atMs < until) until = std::max(elapsedMs, keys.front().atMs);
  if (!callerBytes.empty() && callerBytes.front().atMs < until) until = std::max(elapsedMs, callerBytes.front().atMs);
  if (hangUpTime >= 0 && hangUpTime < until) until = std::max(elapsedMs, hangUpTime);
  elapsedMs = until;
  if (hangUpTime >= 0 && elapsedMs >= hangUpTime) {
    carrier = false;
    hangUpTime = -1;
  }
  deliverCallerBytes();
}
void wakeInput() {}

// ---- line: everything sent is kept for the test
bool lineOpen(int portNumber, std::string& error) {
  if (refuseLine) {
    error = "refused by the test";
    return false;
  }
  lineIsOpen = true;
  openedPort = portNumber;
  return true;
}
void lineClose() { lineIsOpen = false; }
LineSendWait lineSend(std::string_view bytes) {
  if (lineIsOpen) sent += bytes;
  return {};
}
LineSendWait lineSendPieces() { return {}; }
void lineWaitToSend() {}
bool lineCarrier() { return lineIsOpen && carrier; }
void setLineReceiver(LineReceiver r) { receiver = r; }
void setLineFlowGate(const std::atomic<bool>*) {}
LineSendWait lineFlush() { return {}; }
void lineFlushFor(int) {}
void lineSetSpeed(long bitsPerSecond) { speed = bitsPerSecond; }
void lineSetFormat(int dataBits, int parity, int stopBits) { format = {dataBits, parity, stopBits}; }

// ---- process
void startProcess(int argc, char** argv) {
  parameters.clear();
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
}
void setExitHandler(ExitHandler h) { handler = h; }
const ProgramEnding& programEnding() { return ending; }
void exitProgram(int code) {
  noteEnding(EndingCause::exitCall, code);
  runHandlerOnce();
  throw fake::ProgramExit{code};
}
void runtimeError(int number) { runtimeError(number, {}, {}); }
void runtimeError(int number, std::string_view operation, std::string_view fileName) {
  const std::string context = operation.empty() ? std::string() : runtimeErrorContext(number, operation, fileName);
  noteEnding(EndingCause::runtimeError, number);
  if (ending.cause == EndingCause::runtimeError && ending.context.empty()) ending.context = context;
  runHandlerOnce();
  for (char c : runtimeErrorText(number) + "\r\n") consoleWrite(static_cast<std::uint8_t>(c));
  if (!context.empty()) reportToStderr(nameOfProgram + ": " + context + "\n");
  reportToStderr(runtimeErrorText(number) + "\n");
  throw fake::ProgramExit{number};
}
void ctrlBreak() {
  noteEnding(EndingCause::ctrlBreak, 255);
  for (char c : std::string("^C\r\n")) consoleWrite(static_cast<std::uint8_t>(c));
  exitProgram(255);
}
void reportToStderr(std::string_view text) {
  if (reportSink != nullptr) {
    const ReportSink sink = std::exchange(reportSink, nullptr);
    sink(text);
    reportSink = sink;
    return;
  }
  stderrBuffer += cp437ToLogText(text);
}
bool stderrSharesStandardIo() { return stderrShared; }
void divertReports(ReportSink sink) { reportSink = sink; }
void writeStandardError(std::string_view bytes) { stderrBuffer += bytes; }
bool runCommandInterpreter(const std::string& program, std::string_view) {
  shellPrograms.push_back(program);
  if (shellAction) shellAction();
  return shellStarts;
}
std::string currentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}
int changeDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? 0 : dosErrorFromErrno(errno); }
const std::vector<std::string>& commandLine() { return parameters; }
void setProgramName(std::string_view name) { nameOfProgram = name; }
const char* environment(const char* name) { return std::getenv(name); }

// ---- control
namespace fake {

void reset() {
  elapsedMs = 0;
  startOfDayMs = 12 * 3600 * 1000;
  keys.clear();
  pauseLog.clear();
  waitLog.clear();
  bellCount = 0;
  textMode = 3;
  sysopTerminal = true;
  parameters.clear();
  nameOfProgram = "qrib";
  stderrBuffer.clear();
  stderrShared = false;
  reportSink = nullptr;
  handler = nullptr;
  exiting = false;
  ending = {};
  endingNoted = false;
  handlerRuns = 0;
  lineIsOpen = false;
  openedPort = 0;
  sent.clear();
  carrier = true;
  hangUpTime = -1;
  shellPrograms.clear();
  shellAction = nullptr;
  shellStarts = true;
  refuseLine = false;
  speed = 0;
  format = {};
  callerBytes.clear();
  resetConsole();
  shapeLog.clear();
}

void setTimeOfDay(int hour, int minute, int second) {
  startOfDayMs = ((hour * 3600LL + minute * 60LL + second) * 1000 - elapsedMs % msPerDay + msPerDay) % msPerDay;
}
void advanceMs(std::int64_t ms) { elapsedMs += ms; }
std::int64_t nowMs() { return elapsedMs; }

void pressKeysAt(std::int64_t atMs, std::initializer_list<std::uint8_t> codes) {
  for (std::uint8_t code : codes) keys.push_back({atMs, code});
}
void pressKeys(std::initializer_list<std::uint8_t> codes) { pressKeysAt(elapsedMs, codes); }
void pressText(const std::string& text) {
  for (char c : text) keys.push_back({elapsedMs, static_cast<std::uint8_t>(c)});
}
void pressExtended(std::uint8_t scanCode) { pressKeys({0, scanCode}); }
std::size_t keysPending() { return keys.size(); }

const std::vector<int>& pauses() { return pauseLog; }
const std::vector<int>& waits() { return waitLog; }
const std::vector<std::uint16_t>& cursorShapes() { return shapeLog; }
int bells() { return bellCount; }
void setTextMode(int mode) { textMode = mode; }
void setSysopTerminal(bool present) { sysopTerminal = present; }
void setCommandLine(std::vector<std::string> list) { parameters = std::move(list); }
const std::string& stderrText() { return stderrBuffer; }
void setStderrSharesStandardIo(bool shared) { stderrShared = shared; }
int exitHandlerRuns() { return handlerRuns; }
std::string takeLineSent() { return std::exchange(sent, {}); }
bool lineOpened() { return lineIsOpen; }
int linePort() { return openedPort; }
void callerSendsAt(std::int64_t atMs, const std::string& bytes) {
  callerBytes.push_back({atMs, bytes});
  deliverCallerBytes();
}
void callerSends(const std::string& bytes) { callerSendsAt(elapsedMs, bytes); }
void setCarrier(bool present) { carrier = present; }
void hangUpAt(std::int64_t atMs) { hangUpTime = atMs; }
void refuseLineOpen(bool refuse) { refuseLine = refuse; }
const std::vector<std::string>& shellsRun() { return shellPrograms; }
void onShell(std::function<void()> action, bool starts) {
  shellAction = std::move(action);
  shellStarts = starts;
}
long lineSpeed() { return speed; }
std::array<int, 3> lineFormat() { return format; }
std::size_t callerBytesHeldBack() {
  std::size_t n = 0;
  for (const auto& b : callerBytes) n += b.bytes.size();
  return n;
}
void deliverHeldBack() { deliverCallerBytes(); }

}  // namespace fake
}  // namespace platform
