// The sysop's keyboard: the bytes of the sysop's terminal, decoded into PC key
// codes and queued. Read only while the presenter holds the terminal, never
// blocking: every read follows a poll() that said the bytes are there.
#include "platform/keyboard.h"

#include "../common/keydecode.h"
#include "linux.h"
#include "platform/process.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>

namespace platform {
namespace {

// Key codes waiting for the driver. A paste can bring thousands of bytes at
// once; beyond this many waiting codes the rest stays in the terminal's own
// input queue until the driver has taken some.
constexpr std::size_t keyQueueLimit = 256;

// Extended keys whose terminfo sequence is added to the decoder's table, for
// a terminal that sends something other than the common variants.
struct TerminfoKey {
  const char* capability;
  std::uint8_t scanCode;
};
constexpr std::array terminfoKeys = {
    TerminfoKey{"kf1", scan::f1},      TerminfoKey{"kf2", scan::f2},       TerminfoKey{"kf3", scan::f3},
    TerminfoKey{"kf4", scan::f4},      TerminfoKey{"kf5", scan::f5},       TerminfoKey{"kf6", scan::f6},
    TerminfoKey{"kf7", scan::f7},      TerminfoKey{"kf8", scan::f8},       TerminfoKey{"kf9", scan::f9},
    TerminfoKey{"kf10", scan::f10},    TerminfoKey{"khome", scan::home},   TerminfoKey{"kend", scan::end},
    TerminfoKey{"kcuu1", scan::up},    TerminfoKey{"kcud1", scan::down},   TerminfoKey{"kcub1", scan::left},
    TerminfoKey{"kcuf1", scan::right}, TerminfoKey{"kich1", scan::insert}, TerminfoKey{"kdch1", scan::del},
    TerminfoKey{"kpp", scan::pageUp},  TerminfoKey{"knp", scan::pageDown},
};

int inputFd = -1;           // the sysop's terminal while the presenter holds it
bool terminalGone = false;  // end of file or an error: never read again
bool terminfoAdded = false;
KeyDecoder decoder;
std::deque<std::uint8_t> queue;
std::int64_t lastByteMs = 0;  // when the last byte came; the escape pause runs from it
bool ctrlBreakIgnored = false;

void deliver(const std::vector<KeyEvent>& events) {
  for (KeyEvent event : events) {
    if (event == ctrlBreakEvent) {
      if (!ctrlBreakIgnored) ctrlBreak();
      continue;
    }
    queue.push_back(static_cast<std::uint8_t>(event));
  }
}

void addTerminfoSequences() {
  if (terminfoAdded) return;
  terminfoAdded = true;
  for (const TerminfoKey& key : terminfoKeys) {
    if (const char* sequence = linux_::terminfoString(key.capability)) decoder.addSequence(sequence, key.scanCode);
  }
}

// Reads what the terminal has already delivered, at most as much as the queue
// has room for.
void readAvailable() {
  if (inputFd < 0 || queue.size() >= keyQueueLimit) return;
  pollfd ready{inputFd, POLLIN, 0};
  if (poll(&ready, 1, 0) <= 0) return;
  std::array<char, keyQueueLimit> bytes{};
  const ssize_t got = read(inputFd, bytes.data(), keyQueueLimit - queue.size());
  if (got > 0) {
    lastByteMs = linux_::monotonicMs();
    std::vector<KeyEvent> events;
    decoder.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)), events);
    deliver(events);
    return;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The sysop's terminal hung up or was closed: a poll on it would report
  // the same forever.
  terminalGone = true;
  inputFd = -1;
}

void resolvePause() {
  if (!decoder.waiting() || linux_::monotonicMs() - lastByteMs < escapePauseMs) return;
  std::vector<KeyEvent> events;
  decoder.pauseElapsed(events);
  deliver(events);
}

}  // namespace

bool keyPressed() {
  if (queue.empty()) {
    readAvailable();
    resolvePause();
  }
  return !queue.empty();
}

std::uint8_t readKey() {
  if (!keyPressed()) return 0;
  const std::uint8_t code = queue.front();
  queue.pop_front();
  return code;
}

bool takeExtendedKey(std::uint8_t& scanCode) {
  keyPressed();  // takes in what the terminal has delivered
  // An extended key is a 0 and its scan code; an ordinary key is never 0.
  for (std::size_t at = 0; at + 1 < queue.size(); at += queue[at] == 0 ? 2u : 1u) {
    if (queue[at] != 0) continue;
    scanCode = queue[at + 1];
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at), queue.begin() + static_cast<std::ptrdiff_t>(at) + 2);
    return true;
  }
  return false;
}

namespace linux_ {

void startKeyboard(int fd) {
  if (terminalGone) return;
  addTerminfoSequences();
  inputFd = fd;
}

void stopKeyboard() { inputFd = -1; }

void queueKeys(std::string_view codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // An extended key is queued whole or not at all: half of one would take
    // the next key for its scan code.
    const std::size_t length = codes[i] == '\0' ? 2 : 1;
    if (i + length > codes.size() || queue.size() + length > keyQueueLimit) return;
    for (std::size_t j = 0; j < length; ++j) queue.push_back(static_cast<std::uint8_t>(codes[i + j]));
    i += length - 1;
  }
}

void ignoreCtrlBreak() { ctrlBreakIgnored = true; }

// A full queue is not polled, so a driver that is not taking keys just now
// does not wake at once again and again.
int keyboardFd() { return queue.size() < keyQueueLimit ? inputFd : -1; }

int keyboardTimeoutMs() {
  if (!decoder.waiting()) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(lastByteMs + escapePauseMs - monotonicMs(), 0, escapePauseMs));
}

void keyboardReadable() { readAvailable(); }

void keyboardTimedOut() {
  std::vector<KeyEvent> events;
  decoder.pauseElapsed(events);
  deliver(events);
}

}  // namespace linux_
}  // namespace platform
