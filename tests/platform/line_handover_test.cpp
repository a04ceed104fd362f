// The caller's line handed back and forth while bytes stream in: the door's
// waits read the line themselves, sending looks at it between pieces, and the
// line's receive thread reads it while the door stays away from its waits.
// Whoever reads, every byte must reach the driver once and in order, through
// the telnet layer once, also while the driver's ring takes only part of what
// it is offered.
#include "platform/line.h"
#include "platform/wait.h"
#include "tests/platform/line_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace line_peer;

constexpr std::size_t streamBytes = 200 * 1024;
constexpr std::size_t largestWrite = 700;
constexpr int writerPauseMaxUs = 300;
// The door's time away from its waits: on both sides of the receive thread's
// takeover.
constexpr int awayMaxUs = 12000;
constexpr int deadlineMs = 60000;

// A ring that has room for only a few bytes at a time, often for none.
constexpr unsigned ringRoomMax = 48;
std::atomic<bool> ringFills{false};
std::mutex roomLock;
std::mt19937 roomRandom;

std::size_t takeWhatFits(const std::uint8_t* bytes, std::size_t count) {
  std::size_t room = count;
  if (ringFills.load()) {
    std::lock_guard<std::mutex> guard(roomLock);
    room = std::min<std::size_t>(count, roomRandom() % ringRoomMax);
  }
  return takeAll(bytes, room);
}

struct Handover {
  const char* name;
  bool telnet;     // a socket with the telnet layer, else a pseudo-terminal
  bool ringFills;  // the driver takes only part of what it is offered
};

void PrintTo(const Handover& row, std::ostream* os) { *os << row.name; }

// What the caller sends: every byte value, in an order that repeats nowhere
// near, and on a telnet line with 255 doubled and CR followed by NUL.
void makeStream(bool telnet, std::string& payload, std::string& wire) {
  std::mt19937 random(20261224);
  for (std::size_t i = 0; i < streamBytes; ++i) payload += static_cast<char>(random() & 0xFF);
  if (!telnet) {
    wire = payload;
    return;
  }
  for (const char c : payload) {
    wire += c;
    if (c == '\xff') wire += '\xff';
    if (c == '\r') wire += '\0';
  }
}

// Spins, as a busy door does, without going near the line.
void stayAway(std::chrono::microseconds span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
  }
}

class LineHandover : public ::testing::TestWithParam<Handover> {
 protected:
  void SetUp() override {
    forgetReceived();
    ringFills.store(GetParam().ringFills);
    platform::setLineReceiver(takeWhatFits);
    platform::setLineFlowGate(nullptr);
    if (GetParam().telnet) {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      doorSide = pair[0];
      callerSide = pair[1];
      platform::chooseLine("fd:" + std::to_string(doorSide), true);
    } else {
      char name[256];
      ASSERT_EQ(openpty(&callerSide, &doorSide, name, nullptr, nullptr), 0);
      setenv("DOOR_COM1", name, 1);
    }
    std::string error;
    ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  }
  void TearDown() override {
    platform::lineClose();
    platform::chooseLine("", false);
    unsetenv("DOOR_COM1");
    if (callerSide >= 0) close(callerSide);
    if (doorSide >= 0) close(doorSide);
  }
  int doorSide = -1;
  int callerSide = -1;
};

TEST_P(LineHandover, EveryByteArrivesOnceAndInOrder) {
  std::string payload, wire;
  makeStream(GetParam().telnet, payload, wire);

  // The caller types in runs of every length, with pauses between, and
  // reads what the door sends so that sending never stalls.
  std::atomic<bool> done{false};
  std::thread caller([&] {
    std::mt19937 random(7);
    std::size_t at = 0;
    char sink[4096];
    while (!done.load()) {
      if (at < wire.size()) {
        const std::size_t length = std::min<std::size_t>(wire.size() - at, 1 + random() % largestWrite);
        const ssize_t n = write(callerSide, wire.data() + at, length);
        if (n > 0) at += static_cast<std::size_t>(n);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % writerPauseMaxUs));
      }
      pollfd p{callerSide, POLLIN, 0};
      while (poll(&p, 1, at < wire.size() ? 0 : 10) > 0 && read(callerSide, sink, sizeof sink) > 0) {
      }
    }
  });

  // The door waits a little, is busy for a while, sends a byte.
  std::mt19937 random(11);
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
  while (receivedSoFar().size() < payload.size() && Clock::now() < deadline) {
    switch (random() % 3) {
      case 0:
        platform::waitForInput(static_cast<int>(random() % 3));
        break;
      case 1:
        stayAway(std::chrono::microseconds(random() % awayMaxUs));
        break;
      default:
        send(".");
        flush();
        break;
    }
  }
  done.store(true);
  caller.join();

  const std::string got = receivedSoFar();
  ASSERT_EQ(got.size(), payload.size());
  const auto differ = std::mismatch(got.begin(), got.end(), payload.begin());
  EXPECT_TRUE(differ.first == got.end()) << "first difference at byte " << (differ.first - got.begin());
  EXPECT_TRUE(platform::lineCarrier());
}

INSTANTIATE_TEST_SUITE_P(Lines, LineHandover,
                         ::testing::Values(Handover{"Terminal", false, false},
                                           Handover{"TerminalWithARingThatFills", false, true},
                                           Handover{"TelnetSocket", true, false},
                                           Handover{"TelnetSocketWithARingThatFills", true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
