// A caller who floods the door with more than every buffer on the way holds
// (the kernel's buffer of the line, the door's held-back bytes, its receive
// ring) and then hangs up, on every kind of line: the door, held by the
// flood's XOFF while it lists the board, sees the hang-up at once and ends.
// The flood comes in two parts: first enough to fill the ring and leave some
// bytes held back, and only once the door has read those, the XOFFs, so the
// door must go on reading while it holds bytes back to be held at all.
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;
using Clock = std::chrono::steady_clock;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string answer = "\x1b[1;1R";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
// The door's receive ring (1024 bytes) and its held-back buffer (4096).
constexpr std::size_t ringBytes = 1024;
constexpr std::size_t heldBackBytes = 4096;
// More than the ring holds: the rest is held back.
const std::string ringFiller(1100, 'z');
// How long the line takes nothing more before the flood counts as having
// filled every buffer.
constexpr auto fullFor = std::chrono::seconds(1);
// The hang-up is seen at once; what a loaded machine may add.
constexpr double endSeconds = 3.0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void writeLongBoard(const NodeDirectory& node) {
  std::string board;
  for (int n = 1; n <= 40; ++n) {
    for (int line = 1; line <= 5; ++line) board += "entry " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
    board += "Author " + std::to_string(n) + "\r\n";
  }
  node.write("Qrib.dat", board);
}

enum class Line { device, standardTerminal, socketDescriptor, tcpConnectBack, unixConnectBack };

struct LineKind {
  const char* name;
  Line line;
  // Over TCP the far side's end of the connection (its FIN) queues behind
  // the bytes its kernel has not sent yet, so the door sees an orderly end
  // only by reading on through the flood. One caller resets the connection,
  // as a dropped connection shows; one ends in order after a flood the
  // door's kernel buffer takes whole, so that its end comes in behind it
  // while the door holds bytes back; and one ends in order behind a flood
  // larger than both kernels' buffers at their largest (Linux's defaults:
  // 4 MB to send, 6 MB to receive), which the door, held by the caller's
  // XOFF with its held-back buffer full, must read on through.
  bool reset = false;
  std::size_t floodLimit = 0;  // 0: until the line takes no more
};

void PrintTo(const LineKind& row, std::ostream* os) { *os << row.name; }

// What the door has not read yet of a TCP connection: the receive queue of
// its end, from the kernel's table of sockets (its local port is our peer's).
long tcpUnread(int ours) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(ours, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return -1;
  char local[16];
  std::snprintf(local, sizeof local, ":%04X", ntohs(peer.sin_port));
  std::ifstream table("/proc/net/tcp");
  std::string row;
  std::getline(table, row);  // the heading
  while (std::getline(table, row)) {
    std::istringstream fields(row);
    std::string slot, localAddress, remote, state, queues;
    fields >> slot >> localAddress >> remote >> state >> queues;
    if (localAddress.size() < 5 || localAddress.substr(localAddress.size() - 5) != local) continue;
    return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

// The caller's side of a line of any kind, and the door behind it.
class FloodingCaller {
 public:
  FloodingCaller(const NodeDirectory& node, Line line) : line_(line) {
    SessionOptions options = line == Line::standardTerminal ? node.overStdio() : node.overDevice();
    int listener = -1;
    int doorsEnd = -1;
    if (line == Line::socketDescriptor) {
      int ends[2] = {-1, -1};
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
      socket_ = ends[0];
      doorsEnd = ends[1];
      fcntl(doorsEnd, F_SETFD, 0);  // inherited by the door
      useLine(options, "fd:" + std::to_string(doorsEnd));
    } else if (line == Line::tcpConnectBack) {
      int port = 0;
      listener = qrib_test::tcpListener(port);
      useLine(options, "tcp:127.0.0.1:" + std::to_string(port));
    } else if (line == Line::unixConnectBack) {
      const std::string path = node.file("bbs.sock").string();
      listener = qrib_test::unixListener(path);
      useLine(options, "unix:" + path);
    }
    door_.emplace(options);
    if (doorsEnd >= 0) close(doorsEnd);  // only the door holds it now
    if (listener >= 0) {
      socket_ = qrib_test::acceptWithin(listener, stepMs);
      close(listener);
    }
    if (socket_ >= 0) fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  }
  ~FloodingCaller() {
    if (socket_ >= 0) close(socket_);
  }
  FloodingCaller(const FloodingCaller&) = delete;
  FloodingCaller& operator=(const FloodingCaller&) = delete;

  bool connected() const { return line_ == Line::device || line_ == Line::standardTerminal || socket_ >= 0; }
  PtySession& door() { return *door_; }

  // Reads what the door sends for a while; true when something came.
  bool pump(int ms) {
    if (socket_ < 0) return door_->pump(ms);
    door_->pump(0);
    pollfd ready{socket_, POLLIN, 0};
    if (poll(&ready, 1, ms) <= 0) return false;
    bool any = false;
    char buffer[4096];
    ssize_t n;
    while ((n = read(socket_, buffer, sizeof buffer)) > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
      any = true;
    }
    return any;
  }
  const std::string& received() const {
    if (socket_ >= 0) return received_;
    return line_ == Line::standardTerminal ? door_->output() : door_->lineOutput();
  }
  bool waitFor(const std::string& bytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(stepMs);
    while (received().find(bytes) == std::string::npos) {
      if (Clock::now() >= deadline) return false;
      pump(10);
    }
    return true;
  }

  // As much of bytes as the line takes now.
  std::size_t offer(const std::string& bytes) {
    const ssize_t n = socket_ >= 0 ? ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                   : write(callerFd(), bytes.data(), bytes.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  // Sends all of bytes, reading the door's output meanwhile.
  bool send(const std::string& bytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(stepMs);
    for (std::size_t done = 0; done < bytes.size();) {
      if (Clock::now() >= deadline) return false;
      const std::size_t n = offer(bytes.substr(done));
      done += n;
      if (n == 0) pump(10);
    }
    return true;
  }
  // Sends bytes over and over until the line has taken nothing for fullFor:
  // every buffer up to the door's ring is full. What was taken in all.
  // With a limit, sends that much and no more.
  std::size_t flood(const std::string& bytes, std::size_t limit) {
    std::size_t taken = 0;
    auto lastTaken = Clock::now();
    const auto deadline = lastTaken + std::chrono::milliseconds(stepMs);
    while (Clock::now() - lastTaken < fullFor && Clock::now() < deadline && (limit == 0 || taken < limit)) {
      const std::size_t n = offer(limit == 0 ? bytes : bytes.substr(0, std::min(bytes.size(), limit - taken)));
      taken += n;
      if (n > 0)
        lastTaken = Clock::now();
      else
        pump(10);
    }
    return taken;
  }
  // Waits until the door has read everything sent so far, where the line
  // shows it (not a TCP connection's send queue, which empties once the
  // bytes reach the door's end: there the kernel's table tells).
  bool allRead(long atMost = 0) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(stepMs);
    while (Clock::now() < deadline) {
      const long left = unread();
      if (left >= 0 && left <= atMost) return true;
      pump(10);
    }
    return false;
  }

  bool doorRuns() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(door_->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  void hangUp(bool reset) {
    if (line_ == Line::device) return door_->hangUpLine();
    if (line_ == Line::standardTerminal) return door_->hangUpTerminal();
    if (reset) {
      const linger abort{1, 0};
      setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    pump(0);  // nothing unread: the far end sees an orderly end, not a reset
    close(socket_);
    socket_ = -1;
  }

 private:
  static void useLine(SessionOptions& options, const std::string& setting) {
    options.callerLineVariable.clear();
    options.arguments.insert(options.arguments.begin(), {"--line", setting});
  }
  int callerFd() const { return line_ == Line::device ? door_->lineFd() : door_->terminalFd(); }
  long unread() {
    int queued = -1;
    if (line_ == Line::tcpConnectBack) return tcpUnread(socket_);
    if (socket_ >= 0) return ioctl(socket_, SIOCOUTQ, &queued) == 0 ? queued : -1;
    // The terminal's other side, as the door has it.
    const std::string path = line_ == Line::device ? door_->linePath()
                                                   : "/proc/" + std::to_string(door_->pid()) + "/fd/0";
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    const bool known = ioctl(fd, FIONREAD, &queued) == 0;
    close(fd);
    return known ? queued : -1;
  }

  Line line_;
  std::optional<PtySession> door_;
  int socket_ = -1;
  std::string received_;
};

class FloodThenHangUp : public ::testing::TestWithParam<LineKind> {};

TEST_P(FloodThenHangUp, LargerThanEveryBufferEndsTheDoorAtOnce) {
  NodeDirectory node;
  writeLongBoard(node);
  const std::string board = node.read("Qrib.dat");
  FloodingCaller caller(node, GetParam().line);
  ASSERT_TRUE(caller.connected()) << "the door did not connect back";
  ASSERT_TRUE(caller.waitFor(probe));
  ASSERT_TRUE(caller.send(answer));
  // The title is out: the door pauses, then lists the board.
  ASSERT_TRUE(caller.waitFor(node.read("title.ans").substr(0, 40)));
  ASSERT_TRUE(caller.send(ringFiller));
  ASSERT_TRUE(caller.allRead()) << "the door did not read the bytes its ring has no room for";
  // XOFF and nothing else until the line takes no more: the door's held-back
  // buffer, then the kernel's, fill behind the full ring, and the newest
  // byte the door has read is an XOFF.
  const std::size_t limit = GetParam().floodLimit;
  const std::size_t flooded = caller.flood(std::string(heldBackBytes, '\x13'), limit);
  EXPECT_GT(ringFiller.size() + flooded, ringBytes + heldBackBytes);
  if (limit != 0) {
    // The door has filled its ring and its held-back buffer.
    const auto sent = static_cast<long>(ringFiller.size() + flooded);
    ASSERT_TRUE(caller.allRead(sent - static_cast<long>(ringBytes - 1 + heldBackBytes)));
  }
  // Held by the XOFF in the middle of the listing.
  ASSERT_TRUE(caller.doorRuns()) << "the door ended before the hang-up";
  EXPECT_EQ(caller.received().find(addPrompt), std::string::npos) << "the door was not held by the XOFF";
  const auto hungUp = Clock::now();
  caller.hangUp(GetParam().reset);
  EXPECT_EQ(caller.door().waitForExit(stepMs), 0);
  EXPECT_LT(secondsSince(hungUp), endSeconds);
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

INSTANTIATE_TEST_SUITE_P(Lines, FloodThenHangUp,
                         ::testing::Values(LineKind{"Device", Line::device},
                                           LineKind{"StandardInputAndOutputTerminal", Line::standardTerminal},
                                           LineKind{"SocketDescriptor", Line::socketDescriptor},
                                           LineKind{"TcpConnectBackReset", Line::tcpConnectBack, true},
                                           LineKind{"TcpConnectBackOrderlyEnd", Line::tcpConnectBack, false, 65536},
                                           LineKind{"TcpConnectBackOrderlyEndBehindEveryBuffer", Line::tcpConnectBack,
                                                    false, 32 << 20},
                                           LineKind{"UnixConnectBack", Line::unixConnectBack}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
