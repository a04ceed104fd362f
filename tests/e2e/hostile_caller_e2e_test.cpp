// The real qrib binary under a caller who will not let go: one who answers
// the ANSI probe and then trickles a byte every half second, and one who
// hangs up in the middle of the split chat, on every kind of line a test can
// make. The probe ends within its bound and still acts on the sysop's keys;
// the chat notices the hang-up by itself.
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <ostream>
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
const std::string f9 = "\x1b[20~";
const std::string f10 = "\x1b[21~";
constexpr int trickleMs = 500;
// A caller at 2400 bit/s or more gets three seconds to answer the probe.
constexpr double probeSeconds = 3.0;
// What a loaded machine may add to a bound.
constexpr double slackSeconds = 1.5;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(TricklingCaller, TheTitleStartsWithinTheProbesBound) {
  NodeDirectory node;
  const std::string title = node.read("title.ans").substr(0, 40);
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  const auto probed = Clock::now();
  door.sendToLine(answer);
  bool shown = false;
  for (int byte = 0; byte < 20 && !shown; ++byte) {
    shown = door.waitForLine(title, trickleMs);
    if (!shown) door.sendToLine("x");
  }
  ASSERT_TRUE(shown) << "still in the probe after 10 s of a trickle" << door.lineOutput();
  EXPECT_LT(secondsSince(probed), probeSeconds + slackSeconds);
  door.sendToLine("n");
  EXPECT_TRUE(door.waitForLine(addPrompt, stepMs));
}

TEST(TricklingCaller, TheSysopsF9EndsTheDoorInTheProbe) {
  NodeDirectory node;
  const std::string title = node.read("title.ans").substr(0, 40);
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine(answer);
  door.pump(trickleMs);
  door.sendToLine("x");
  const auto pressed = Clock::now();
  door.send(f9);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  // Well before the probe's three seconds were up: the key ended the probe.
  EXPECT_LT(secondsSince(pressed), 1.0 + slackSeconds);
  EXPECT_EQ(door.lineOutput().find(title), std::string::npos);
}

// The caller's end of a socket line: what the door sends is read while the
// test waits, so the door never blocks on it.
class SocketEnd {
 public:
  explicit SocketEnd(int fd) : fd_(fd) {}
  ~SocketEnd() { hangUp(); }
  SocketEnd(const SocketEnd&) = delete;
  SocketEnd& operator=(const SocketEnd&) = delete;

  void send(const std::string& bytes) const {
    [[maybe_unused]] const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  bool waitFor(PtySession& door, const std::string& bytes, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (received_.find(bytes) == std::string::npos) {
      if (Clock::now() >= deadline) return false;
      door.pump(0);
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void hangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  std::string received_;
};

enum class Line { device, socketDescriptor, tcpConnectBack, standardTerminal };

struct LineKind {
  const char* name;
  Line line;
};

void PrintTo(const LineKind& row, std::ostream* os) { *os << row.name; }

class HangUpInTheSplitChat : public ::testing::TestWithParam<LineKind> {};

TEST_P(HangUpInTheSplitChat, EndsTheDoorPromptlyWithCodeZero) {
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  const Line line = GetParam().line;
  SessionOptions options = line == Line::standardTerminal ? node.overStdio() : node.overDevice();
  int listener = -1;
  int doorsEnd = -1;
  std::optional<SocketEnd> socket;
  if (line == Line::socketDescriptor) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    socket.emplace(ends[0]);
    doorsEnd = ends[1];
    fcntl(doorsEnd, F_SETFD, 0);  // inherited by the door
    options.callerLineVariable.clear();
    options.arguments.insert(options.arguments.begin(), {"--line", "fd:" + std::to_string(doorsEnd)});
  } else if (line == Line::tcpConnectBack) {
    int port = 0;
    listener = qrib_test::tcpListener(port);
    ASSERT_GE(listener, 0);
    options.callerLineVariable.clear();
    options.arguments.insert(options.arguments.begin(), {"--line", "tcp:127.0.0.1:" + std::to_string(port)});
  }
  PtySession door(options);
  if (doorsEnd >= 0) close(doorsEnd);  // only the door holds it now
  if (listener >= 0) {
    const int accepted = qrib_test::acceptWithin(listener, stepMs);
    close(listener);
    ASSERT_GE(accepted, 0) << "the door did not connect back";
    socket.emplace(accepted);
  }
  const auto waitFor = [&](const std::string& bytes) {
    if (socket) return socket->waitFor(door, bytes, stepMs);
    return line == Line::standardTerminal ? door.waitForOutput(bytes, stepMs) : door.waitForLine(bytes, stepMs);
  };
  const auto send = [&](const std::string& bytes) {
    if (socket)
      socket->send(bytes);
    else if (line == Line::standardTerminal)
      door.send(bytes);
    else
      door.sendToLine(bytes);
  };
  ASSERT_TRUE(waitFor(probe));
  send(answer);
  ASSERT_TRUE(waitFor(addPrompt));
  // The sysop's F10: from the door's own terminal, or (when that is the
  // caller's) from a watcher.
  std::optional<PtySession> watcher;
  if (line == Line::standardTerminal) {
    SessionOptions watching;
    watching.arguments = {"--watch"};
    watching.workingDirectory = node.path().string();
    watching.stderrToPipe = true;
    watcher.emplace(watching);
    ASSERT_TRUE(watcher->waitForText("Do you wish", stepMs)) << watcher->screen().text() << watcher->errorOutput();
    watcher->send(f10);
  } else {
    door.send(f10);
  }
  ASSERT_TRUE(waitFor(" Chat Mode "));
  const auto hungUp = Clock::now();
  if (socket)
    socket->hangUp();
  else if (line == Line::standardTerminal)
    door.hangUpTerminal();
  else
    door.hangUpLine();
  // Nobody presses a key: the chat ends on the hang-up by itself.
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_LT(secondsSince(hungUp), 1.0 + slackSeconds);
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

INSTANTIATE_TEST_SUITE_P(Lines, HangUpInTheSplitChat,
                         ::testing::Values(LineKind{"Device", Line::device},
                                           LineKind{"SocketDescriptor", Line::socketDescriptor},
                                           LineKind{"TcpConnectBack", Line::tcpConnectBack},
                                           LineKind{"StandardInputAndOutputTerminal", Line::standardTerminal}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
