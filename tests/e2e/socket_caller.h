// The caller at the far end of a socket line: one end of a socket pair is
// handed to the door as an inherited descriptor ("fd:N"), the test keeps the
// other. What arrives is shown on the caller's own terminal, a libvterm screen
// that, like xterm, PuTTY and libvte, does not home the cursor on ESC "[2J";
// the terminal answers queries (the cursor-position request) by itself, as a
// real one does. All waiting is poll() with a deadline.
#pragma once

#include "platform/cp437.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qrib_test {

class SocketCaller {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;

  SocketCaller() : screen_(rows, columns) {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    mine_ = ends[0];
    doors_ = ends[1];
    // The door's end is inherited across exec.
    fcntl(doors_, F_SETFD, 0);
  }
  ~SocketCaller() {
    closeDoorsEnd();
    if (mine_ >= 0) close(mine_);
  }
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  // The line setting that names the door's end.
  std::string lineSetting() const { return "fd:" + std::to_string(doors_); }
  // Once the door runs, only it holds its end: closing it shows the hang-up.
  void closeDoorsEnd() {
    if (doors_ >= 0) close(doors_);
    doors_ = -1;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // A door that has ended must fail the test, not kill it with SIGPIPE.
      const ssize_t n = ::send(mine_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads what arrives within timeoutMs; false when nothing came.
  bool pump(int timeoutMs) {
    pollfd p{mine_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(mine_, buffer, sizeof buffer);
    if (n <= 0) return false;
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    received_ += bytes;
    // The door sends code page 437; the caller's terminal shows its glyphs.
    screen_.feed(platform::cp437ToUtf8(bytes));
    send(screen_.takeReplies());
    return true;
  }

  // The door's sysop terminal is read meanwhile, so that the door never
  // blocks on a full terminal while the test waits on the line.
  void watchAlongside(PtySession& door) { door_ = &door; }

  bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (door_ != nullptr) door_->pump(0);
      pump(static_cast<int>(std::min<long long>(left.count(), door_ != nullptr ? 10 : 50)));
    }
    return true;
  }
  bool waitFor(std::string_view bytes, int timeoutMs, std::size_t from = 0) {
    return waitUntil([&] { return received_.find(bytes, from) != std::string::npos; }, timeoutMs);
  }

  const std::string& received() const { return received_; }
  TermScreen& screen() { return screen_; }

 private:
  int mine_ = -1;
  int doors_ = -1;
  PtySession* door_ = nullptr;
  std::string received_;
  TermScreen screen_;
};

}  // namespace qrib_test
