// The Linux line on sockets: a descriptor the BBS hands over (left open,
// its blocking mode given back), the telnet layer at its edge, and the
// connect-back lines tcp:HOST:PORT and unix:PATH. Only loopback addresses.
#include "platform/line.h"
#include "tests/platform/line_peer.h"
#include "platform/wait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace line_peer;

void sendAll(int fd, std::string_view bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

class SocketLine : public ::testing::Test {
 protected:
  void SetUp() override {
    forgetReceived();
    unsetenv("DOOR_COM1");
    platform::setLineReceiver(takeAll);
    platform::setLineFlowGate(nullptr);
  }
  void TearDown() override {
    platform::lineClose();
    platform::chooseLine("", false);
  }
};

TEST_F(SocketLine, HandedOverSocketIsLeftOpenWithItsBlockingModeBack) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int flagsBefore = fcntl(pair[0], F_GETFL);
  platform::chooseLine("fd:" + std::to_string(pair[0]), false);
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  sendAll(pair[1], "hello\r");
  EXPECT_TRUE(eventually([] { return receivedSoFar() == "hello\r"; })) << receivedSoFar();
  send("back\xff");
  flush();
  EXPECT_EQ(readPeer(pair[1], 5), "back\xff");
  platform::lineClose();
  EXPECT_EQ(fcntl(pair[0], F_GETFL), flagsBefore);
  // Still the BBS's, and still connected: neither closed nor shut down.
  ASSERT_EQ(write(pair[0], "bbs", 3), 3);
  EXPECT_EQ(readPeer(pair[1], 3), "bbs");
  close(pair[0]);
  close(pair[1]);
}

TEST_F(SocketLine, TelnetLayerOnAHandedOverSocket) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  platform::chooseLine("fd:" + std::to_string(pair[0]), true);
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  // A command split across two reads, CR NUL, an escaped 255.
  sendAll(pair[1], std::string("a\xff\xfd", 3));
  EXPECT_FALSE(eventually([] { return receivedSoFar().size() > 1; }, 200));
  sendAll(pair[1], std::string("\x01" "b\r\0c\xff\xff", 7));
  EXPECT_TRUE(eventually([] { return receivedSoFar() == "ab\rc\xff"; })) << receivedSoFar();
  send("x\xffy");
  flush();
  EXPECT_EQ(readPeer(pair[1], 4), "x\xff\xffy");
  platform::lineClose();
  close(pair[0]);
  close(pair[1]);
}

// SIGPIPE is left at its default here: a write to a socket whose caller has
// gone must show as carrier loss, never end the process.
// Gathered output goes out in full pieces: on a socket in large ones until
// the caller's first XOFF, from then on in 4 KB ones, so that a later XOFF
// holds output within 4 KB.
TEST_F(SocketLine, PiecesAreLargeUntilTheCallersFirstXoff) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  platform::chooseLine("fd:" + std::to_string(pair[0]), false);
  std::atomic<bool> paused{false};
  platform::setLineFlowGate(&paused);
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  const std::string text(6000, 'a');
  EXPECT_FALSE(platform::lineSend(text).held);  // less than a large piece: still gathered
  EXPECT_EQ(readPeer(pair[1], 1, 200), "");
  flush();
  EXPECT_EQ(readPeer(pair[1], text.size()), text);
  // The caller's XOFF, seen by a flush, then its XON.
  paused.store(true);
  EXPECT_FALSE(platform::lineSend("b").held);
  EXPECT_TRUE(platform::lineFlush().held);
  EXPECT_EQ(readPeer(pair[1], 1, 200), "");
  paused.store(false);
  flush();
  EXPECT_EQ(readPeer(pair[1], 1), "b");
  // A full 4 KB piece now goes out as soon as it is gathered.
  send(text);
  EXPECT_EQ(readPeer(pair[1], 4096, 1000).size(), 4096u);
  flush();
  EXPECT_EQ(readPeer(pair[1], text.size() - 4096).size(), text.size() - 4096);
  platform::setLineFlowGate(nullptr);
  platform::lineClose();
  close(pair[0]);
  close(pair[1]);
}

TEST_F(SocketLine, WriteAfterTheCallerHasGoneIsCarrierLoss) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  platform::chooseLine("fd:" + std::to_string(pair[0]), false);
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  close(pair[1]);
  send("into the void");
  flush();
  EXPECT_TRUE(eventually([] { return !platform::lineCarrier(); }));
  platform::lineClose();
  close(pair[0]);
}

// A BBS's listener on a loopback port of its own, and the line value that
// connects back to it; -1 when none could be made.
int loopbackListener(std::string& lineValue) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  lineValue = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  return listener;
}

TEST_F(SocketLine, ConnectsBackOverLoopbackTcp) {
  std::string lineValue;
  const int listener = loopbackListener(lineValue);
  ASSERT_GE(listener, 0);
  std::string description, error;
  ASSERT_TRUE(platform::parseLineValue(lineValue, description, error));
  platform::chooseLine(description, false);
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  const int bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(bbs, 0);
  sendAll(bbs, "y");
  EXPECT_TRUE(eventually([] { return receivedSoFar() == "y"; }));
  send("\xff");  // no telnet layer on a connect-back line
  flush();
  EXPECT_EQ(readPeer(bbs, 1), "\xff");
  platform::lineClose();
  EXPECT_EQ(readPeer(bbs, 1, 1000), "");  // the door's own socket is closed: the BBS sees the end
  close(bbs);
  close(listener);
}

// The door's ring is full and stays so: the line holds back what it read,
// stops reading once its held-back buffer is full, and must still see the
// BBS's orderly end (its FIN, already in the door's kernel buffer behind
// the bytes the door has not read).
std::size_t takeNothing(const std::uint8_t*, std::size_t) { return 0; }

TEST_F(SocketLine, OrderlyEndOverTcpIsSeenWithTheHeldBackBufferFull) {
  std::string lineValue;
  const int listener = loopbackListener(lineValue);
  ASSERT_GE(listener, 0);
  platform::setLineReceiver(takeNothing);
  std::string description, error;
  ASSERT_TRUE(platform::parseLineValue(lineValue, description, error));
  platform::chooseLine(description, false);
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  const int bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(bbs, 0);
  sendAll(bbs, std::string(16384, 'z'));  // four times the held-back buffer
  close(bbs);
  EXPECT_TRUE(eventually([] { return !platform::lineCarrier(); }));
  platform::lineClose();
  close(listener);
}

TEST_F(SocketLine, ConnectsBackToAUnixSocket) {
  const std::string path = (std::filesystem::temp_directory_path() / ("qrib-line-" + std::to_string(getpid()))).string();
  unlink(path.c_str());
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  platform::chooseLine("unix:" + path, false);
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  const int bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(bbs, 0);
  send("hi");
  flush();
  EXPECT_EQ(readPeer(bbs, 2), "hi");
  close(bbs);  // the BBS hangs up
  EXPECT_TRUE(eventually([] { return !platform::lineCarrier(); }));
  platform::lineClose();
  close(listener);
  unlink(path.c_str());
}

TEST_F(SocketLine, NothingListeningIsReported) {
  const std::string path = (std::filesystem::temp_directory_path() / "qrib-nobody-listens").string();
  platform::chooseLine("unix:" + path, false);
  std::string error;
  EXPECT_FALSE(platform::lineOpen(1, error));
  EXPECT_NE(error.find("unix:" + path), std::string::npos) << error;
}

TEST_F(SocketLine, RefusedTcpConnectionIsReported) {
  // A port that was just free: nothing listens there.
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  const std::string line = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  platform::chooseLine(line, false);
  std::string error;
  EXPECT_FALSE(platform::lineOpen(1, error));
  EXPECT_NE(error.find(line), std::string::npos) << error;
}

struct ValueCase {
  const char* name;
  const char* value;
  const char* description;  // nullptr: refused
};

class LineValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(LineValue, IsCheckedAndNormalized) {
  std::string description, error;
  const bool ok = platform::parseLineValue(GetParam().value, description, error);
  EXPECT_EQ(ok, GetParam().description != nullptr) << error;
  if (ok) {
    EXPECT_EQ(description, GetParam().description);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, LineValue,
    ::testing::Values(ValueCase{"Tcp", "tcp:127.0.0.1:2323", "tcp:127.0.0.1:2323"},
                      ValueCase{"TcpLeadingZeros", "tcp:localhost:00080", "tcp:localhost:80"},
                      ValueCase{"TcpIpv6", "tcp:[::1]:23", "tcp:[::1]:23"}, ValueCase{"TcpNoPort", "tcp:localhost", nullptr},
                      ValueCase{"TcpPortZero", "tcp:localhost:0", nullptr},
                      ValueCase{"TcpPortTooLarge", "tcp:localhost:65536", nullptr},
                      ValueCase{"TcpNoHost", "tcp::23", nullptr}, ValueCase{"Unix", "unix:/run/wwiv/n1.sock", "unix:/run/wwiv/n1.sock"},
                      ValueCase{"UnixRelative", "unix:n1.sock", "unix:n1.sock"}, ValueCase{"UnixEmpty", "unix:", nullptr},
                      ValueCase{"UnixTooLong", "unix:/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr},
                      ValueCase{"Stdio", "stdio", "stdio"}, ValueCase{"Device", "/dev/ttyS0", "/dev/ttyS0"},
                      ValueCase{"Auto", "auto", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
