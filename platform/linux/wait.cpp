// The input wait: blocks in poll() on the sysop's keyboard, the line's wake-up
// descriptor and the signal pipe.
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

int wakeFd() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

}  // namespace

void wakeInput() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd(), &one, sizeof one);
}

namespace linux_ {

void waitForLineEvent(int ms) {
  pollfd fds[2] = {{signalFd(), POLLIN, 0}, {wakeFd(), POLLIN, 0}};
  if (poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd(), &drained, sizeof drained);
  }
  handlePendingSignal();
}

}  // namespace linux_

void waitForInput(int ms) {
  linux_::handlePendingSignal();
  // What the caller should see before the door waits goes out first.
  lineFlush();
  presentScreen();
  int timeout = ms < 0 ? 0 : ms;
  const int escape = linux_::keyboardTimeoutMs();
  if (escape >= 0) timeout = std::min(timeout, escape);

  // The watchers' descriptor is last and polled when there is one; a
  // keyboard of -1 is skipped by poll() itself.
  pollfd fds[4] = {{linux_::signalFd(), POLLIN, 0},
                   {wakeFd(), POLLIN, 0},
                   {linux_::keyboardFd(), POLLIN, 0},
                   {linux_::watchFd(), POLLIN, 0}};
  const nfds_t count = fds[3].fd >= 0 ? 4 : fds[2].fd >= 0 ? 3 : 2;
  const int ready = poll(fds, count, timeout);
  if (count == 4 && fds[3].revents != 0) linux_::watchReady();
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd(), &drained, sizeof drained);
  }
  if (count >= 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
    linux_::keyboardReadable();
  else if (ready == 0 && escape >= 0 && escape <= timeout)
    linux_::keyboardTimedOut();
  linux_::handlePendingSignal();
}

}  // namespace platform
