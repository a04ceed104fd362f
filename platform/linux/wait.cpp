// The input wait: blocks in poll() on the caller's line, the sysop's keyboard,
// the line's wake-up descriptor and the signal pipe.
#include "platform/wait.h"

#include "linux.h"
#include "platform/line.h"
#include "platform/presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

int wakeFd() { return linux_::wakeDescriptor(); }

// While a wait hands over what it read from the line itself, the driver's
// wake-up is for this very wait: it is noted, not written, so that the next
// wait does not come straight back for it.
thread_local bool watchingHere = false;
thread_local bool wokeHere = false;

// The line's part of one wait: watch.fd joins the poll, and endsWait (or
// the end of the scope) hands over what poll() reported for it.
class WatchedLine {
 public:
  WatchedLine() {
    watchingHere = true;
    watch = linux_::beginLineWatch();
    watchingHere = false;
  }
  ~WatchedLine() {
    if (!ended) endsWait(-1, 0);
  }
  WatchedLine(const WatchedLine&) = delete;
  WatchedLine& operator=(const WatchedLine&) = delete;

  // What poll() returned, with the line's entry; true when the driver was
  // handed bytes (or told of a hang-up) here.
  bool endsWait(int ready, short revents) {
    ended = true;
    watchingHere = true;
    wokeHere = false;
    linux_::endLineWatch(watch, ready, revents);
    watchingHere = false;
    return watch.taken || wokeHere;
  }

  linux_::LineWatch watch;

 private:
  bool ended = false;
};

}  // namespace

void wakeInput() {
  if (watchingHere) {
    wokeHere = true;
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd(), &one, sizeof one);
}

namespace linux_ {

int wakeDescriptor() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

void waitForLineEvent(int ms, int writableFd) {
  int timeout = ms < 0 ? 0 : ms;
  const int escape = keyboardTimeoutMs();
  if (escape >= 0) timeout = std::min(timeout, escape);
  WatchedLine line;
  if (line.watch.taken) timeout = 0;
  pollfd fds[6] = {{signalFd(), POLLIN, 0},
                   {wakeFd(), POLLIN, 0},
                   {keyboardFd(), POLLIN, 0},
                   {writableFd, POLLOUT, 0},
                   {watchFd(), POLLIN, 0},
                   {line.watch.fd, line.watch.events, 0}};
  const int ready = poll(fds, 6, timeout);  // a descriptor of -1 is left out
  line.endsWait(ready, fds[5].revents);
  if (fds[4].fd >= 0 && fds[4].revents != 0) watchReady();
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd(), &drained, sizeof drained);
  }
  if (fds[2].fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
    keyboardReadable();
  else if (ready == 0 && escape >= 0 && escape <= timeout)
    keyboardTimedOut();
  handlePendingSignal();
}

}  // namespace linux_

namespace {

// One poll of the signal pipe, the caller's line, the line's wake-up and the
// sysop's keyboard; true when one of them woke it (or the keyboard's own
// timeout ran out).
bool pollInputs(int timeout) {
  const int escape = linux_::keyboardTimeoutMs();
  if (escape >= 0) timeout = std::min(timeout, escape);
  WatchedLine line;
  if (line.watch.taken) timeout = 0;
  // The watchers' descriptor is polled when there is one; a descriptor of
  // -1 (no line, no keyboard, no watchers) is skipped by poll() itself.
  pollfd fds[5] = {{linux_::signalFd(), POLLIN, 0},
                   {wakeFd(), POLLIN, 0},
                   {linux_::keyboardFd(), POLLIN, 0},
                   {linux_::watchFd(), POLLIN, 0},
                   {line.watch.fd, line.watch.events, 0}};
  const int ready = poll(fds, 5, timeout);
  const bool fromLine = line.endsWait(ready, fds[4].revents);
  if (fds[3].fd >= 0 && fds[3].revents != 0) linux_::watchReady();
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd(), &drained, sizeof drained);
  }
  bool woke = ready > 0 || fromLine;
  if (fds[2].fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    linux_::keyboardReadable();
  } else if (ready == 0 && escape >= 0 && escape <= timeout) {
    linux_::keyboardTimedOut();
    woke = true;
  }
  linux_::handlePendingSignal();
  return woke;
}

}  // namespace

void waitForInput(int ms) {
  linux_::handlePendingSignal();
  // What the caller should see before the door waits goes out first, as
  // far as the line takes it now: the driver's own wait has sent the rest
  // already, waiting with its checks where the line held it back.
  static_cast<void>(lineFlush());
  int timeout = ms < 0 ? 0 : ms;
  // Then the sysop's screen, once no more input follows at once: a key that
  // arrives meanwhile is taken (and echoed) first, and drawn with the next.
  const int hold = std::min(timeout, linux_::drawHoldMsLeft());
  if (hold > 0) {
    const std::int64_t start = linux_::monotonicMs();
    if (pollInputs(hold)) return;
    timeout = std::max(0, timeout - static_cast<int>(linux_::monotonicMs() - start));
  }
  presentScreen();
  pollInputs(timeout);
}

}  // namespace platform
