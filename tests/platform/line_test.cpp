// The Linux line on a pseudo-terminal: the test holds the master side as the
// caller, the door's line opens the slave named in DOOR_COM1.
#include "platform/line.h"
#include "tests/platform/line_peer.h"
#include "platform/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace line_peer;

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    slaveName = name;
    setenv("DOOR_COM1", name, 1);
    forgetReceived();
    platform::setLineReceiver(takeAll);
    platform::setLineFlowGate(nullptr);
  }
  void TearDown() override {
    platform::lineClose();
    platform::setLineFlowGate(nullptr);
    if (master >= 0) close(master);
    close(slave);
    unsetenv("DOOR_COM1");
  }
  int master = -1;
  int slave = -1;
  std::string slaveName;
};

TEST_F(PtyLine, BytesBothWays) {
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  EXPECT_TRUE(platform::lineCarrier());
  ASSERT_EQ(write(master, "hello\r\x13\x11", 8), 8);
  EXPECT_TRUE(eventually([] { return receivedSoFar().size() == 8; })) << receivedSoFar();
  EXPECT_EQ(receivedSoFar(), "hello\r\x13\x11");  // raw: no translation, no kernel flow control

  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  send(all);
  flush();
  EXPECT_EQ(readPeer(master, all.size()), all);
}

TEST_F(PtyLine, GatheredBytesGoOutBeforeTheDoorWaits) {
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  static_cast<void>(platform::lineSend("prompt? "));  // less than a piece: gathered
  platform::waitForInput(1);
  EXPECT_EQ(readPeer(master, 8), "prompt? ");
}

TEST_F(PtyLine, LargeOutputArrivesWholeAndInOrder) {
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('A' + i % 23);
  std::string got;
  std::thread reader([&] { got = readPeer(master, big.size(), 10000); });
  for (std::size_t at = 0; at < big.size(); at += 255) send(std::string_view(big).substr(at, 255));
  flush();
  reader.join();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

TEST_F(PtyLine, ProgramsSpeedAndFormatAndLeavesDtrRaisedAtClose) {
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  platform::lineSetSpeed(19200);
  platform::lineSetFormat(8, 0, 1);
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  EXPECT_EQ(cfgetospeed(&modes), B19200);
  EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(modes.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
  platform::lineSetSpeed(2000);  // no such speed: the nearest
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  EXPECT_EQ(cfgetospeed(&modes), B1800);
  platform::lineClose();
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  EXPECT_EQ(modes.c_cflag & HUPCL, 0u);
}

TEST_F(PtyLine, HangUpDropsTheCarrier) {
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  close(master);
  master = -1;
  EXPECT_TRUE(eventually([] { return !platform::lineCarrier(); }));
  send("into the void");
  flush();  // must neither block nor kill the door
}

TEST_F(PtyLine, XoffHoldsOutputUntilLifted) {
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  std::atomic<bool> paused{true};
  platform::setLineFlowGate(&paused);
  std::thread sender([] {
    send("after XON");
    flush();
  });
  EXPECT_EQ(readPeer(master, 1, 300), "");
  paused.store(false);
  platform::wakeInput();
  EXPECT_EQ(readPeer(master, 9), "after XON");
  sender.join();
  platform::setLineFlowGate(nullptr);
}

// The caller's XOFF, as the driver's flag, and the driver's checks as the
// driver runs them while sending leaves output held back.
std::atomic<bool> xoff{false};
struct PassCall {
  bool starts;
  Clock::time_point at;
};
std::vector<PassCall> passes;
std::function<void()> onPass;

void recordPass(bool starts) {
  passes.push_back({starts, Clock::now()});
  if (onPass) onPass();
}

void sendWithChecks(std::string_view bytes) {
  sendHeld(platform::lineSend(bytes), platform::lineSendPieces, recordPass);
  sendHeld(platform::lineFlush(), platform::lineFlush, recordPass);
}

class HeldLine : public PtyLine {
 protected:
  void SetUp() override {
    PtyLine::SetUp();
    xoff.store(true);
    passes.clear();
    onPass = nullptr;
    platform::setLineFlowGate(&xoff);
    std::string error;
    ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  }
};

TEST_F(HeldLine, SendingHandsTheXoffWaitBackAtOnce) {
  const auto start = Clock::now();
  const platform::LineSendWait sent = platform::lineFlush();
  EXPECT_FALSE(sent.held);  // nothing queued, nothing held
  EXPECT_FALSE(platform::lineSend("held").held);  // less than a piece waits for the flush
  const platform::LineSendWait flushed = platform::lineFlush();
  EXPECT_TRUE(flushed.held);
  EXPECT_TRUE(flushed.starts);
  EXPECT_FALSE(platform::lineFlush().starts);  // the same wait goes on
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));  // nothing blocked
  EXPECT_EQ(readPeer(master, 1, 300), "");
  xoff.store(false);
  EXPECT_FALSE(platform::lineFlush().held);
  EXPECT_EQ(readPeer(master, 4), "held");
}

TEST_F(HeldLine, XoffWaitRunsTheDriversChecksAtItsStartAndOnEveryWake) {
  onPass = [] {
    if (passes.size() == 3) xoff.store(false);  // the caller's XON, after two seconds or so
  };
  sendWithChecks("after XON");
  ASSERT_GE(passes.size(), 3u);
  EXPECT_TRUE(passes[0].starts);
  for (std::size_t i = 1; i < passes.size(); ++i) {
    EXPECT_FALSE(passes[i].starts);
    // At least once a second, with room for a loaded machine.
    EXPECT_LT(passes[i].at - passes[i - 1].at, std::chrono::seconds(5));
  }
  EXPECT_EQ(readPeer(master, 9), "after XON");
}

TEST_F(HeldLine, SendingInsideTheChecksNeverWaitsAndKeepsTheOrder) {
  bool innerSendReturned = false;
  onPass = [&] {
    if (passes.size() == 1) {
      // What the checks send (a chat's text) queues behind what is held.
      const auto start = Clock::now();
      static_cast<void>(platform::lineSend(" and more"));  // less than a piece: never held
      EXPECT_TRUE(platform::lineFlush().held);  // XOFF still holds: straight back
      EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
      innerSendReturned = true;
    } else {
      xoff.store(false);
    }
  };
  sendWithChecks("first");
  EXPECT_TRUE(innerSendReturned);
  EXPECT_EQ(readPeer(master, 14), "first and more");
}

TEST_F(HeldLine, ClosingNeverWaitsForXon) {
  EXPECT_FALSE(platform::lineSend("held for good").held);
  const auto start = Clock::now();
  platform::lineClose();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));  // a short bound, then dropped
  EXPECT_EQ(readPeer(master, 1, 300), "");
}

TEST_F(HeldLine, AHangUpEndsTheXoffWait) {
  onPass = [this] {
    if (passes.size() == 1) {
      close(master);
      master = -1;
    }
  };
  sendWithChecks("into the void");
  EXPECT_FALSE(platform::lineCarrier());
}

// A driver whose ring is full: it takes nothing, and notes what it is offered.
std::mutex offeredLock;
std::string offered;

std::size_t takeNothing(const std::uint8_t* bytes, std::size_t count) {
  std::lock_guard<std::mutex> guard(offeredLock);
  offered.assign(reinterpret_cast<const char*>(bytes), count);
  return 0;
}

std::string offeredSoFar() {
  std::lock_guard<std::mutex> guard(offeredLock);
  return offered;
}

TEST_F(PtyLine, WhileTheRingIsFullTheLineIsStillReadAndWatched) {
  offered.clear();
  platform::setLineReceiver(takeNothing);
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  ASSERT_EQ(write(master, "held", 4), 4);
  EXPECT_TRUE(eventually([] { return offeredSoFar() == "held"; })) << offeredSoFar();
  // What comes next is still read, so the driver sees the caller's XON.
  ASSERT_EQ(write(master, " on\x11", 4), 4);
  EXPECT_TRUE(eventually([] { return offeredSoFar() == "held on\x11"; })) << offeredSoFar();
  close(master);
  master = -1;
  EXPECT_TRUE(eventually([] { return !platform::lineCarrier(); }));
}

TEST_F(PtyLine, DeviceThatCannotBeOpenedIsReported) {
  setenv("DOOR_COM1", "/dev/qrib-no-such-line", 1);
  std::string error;
  EXPECT_FALSE(platform::lineOpen(1, error));
  EXPECT_NE(error.find("/dev/qrib-no-such-line"), std::string::npos);
}

struct Choice {
  const char* name;
  const char* value;  // nullptr: unset
  bool ok;
  const char* description;
};

class LineChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(LineChoice, FromTheEnvironment) {
  if (GetParam().value == nullptr)
    unsetenv("DOOR_COM3");
  else
    setenv("DOOR_COM3", GetParam().value, 1);
  std::string description, error;
  EXPECT_EQ(platform::describeLine(3, description, error), GetParam().ok) << error;
  if (GetParam().ok)
    EXPECT_EQ(description, GetParam().description);
  else
    EXPECT_NE(error.find("DOOR_COM3"), std::string::npos);
  unsetenv("DOOR_COM3");
}

INSTANTIATE_TEST_SUITE_P(Values, LineChoice,
                         ::testing::Values(Choice{"Unset", nullptr, true, "stdio"}, Choice{"Empty", "", true, "stdio"},
                                           Choice{"Stdio", "stdio", true, "stdio"},
                                           Choice{"Descriptor", "fd:5", true, "fd:5"},
                                           Choice{"DescriptorWithLeadingZeros", "fd:007", true, "fd:7"},
                                           Choice{"Device", "/dev/ttyS1", true, "/dev/ttyS1"},
                                           Choice{"DescriptorMissing", "fd:", false, ""},
                                           Choice{"DescriptorWord", "fd:x", false, ""},
                                           Choice{"NegativeDescriptor", "fd:-1", false, ""},
                                           Choice{"DescriptorTooLarge", "fd:99999999999", false, ""},
                                           Choice{"RelativePath", "ttyS1", false, ""},
                                           Choice{"StdioInCapitals", "STDIO", false, ""}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
