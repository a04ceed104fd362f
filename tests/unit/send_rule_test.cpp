// The sending rule on a line the test plays: a clock it moves, a line that
// stalls and recovers, the caller's XOFF, and the driver's checks between
// the rule's calls. What one spent budget may drop, what it never cuts, that
// a stall keeps the checks running, and that the rule itself never waits.
#include "../../platform/common/send_budget.h"
#include "../support/send_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::SendQueue;

// A budget of 2160 ticks, in milliseconds of the PC timer (about 118.7 s).
constexpr std::int64_t budgetMs = 2160LL * 65536 * 1000 / 1193182 + 1;

// The line as sendQueued sees it. Until stallEndsMs it takes nothing (after
// the first bytesBeforeStall); then everything.
struct TestLine {
  std::int64_t nowMs = 0;
  std::size_t bytesBeforeStall = 0;
  std::int64_t stallEndsMs = 0;
  bool xoff = false;
  bool hungUp = false;
  std::string received;
  struct Pass {
    std::int64_t atMs;
    bool starts;
  };
  std::vector<Pass> passes;
  std::function<void(TestLine&)> onPass;  // the driver's checks

  std::uint16_t ticks() const { return static_cast<std::uint16_t>(nowMs * 1193182 / 65536 / 1000); }
  std::int64_t ms() const { return nowMs; }
  bool held() const { return xoff; }
  bool gone() const { return hungUp; }
  long write(std::string_view bytes) {
    std::size_t n = bytes.size();
    if (nowMs < stallEndsMs) {
      n = std::min(n, bytesBeforeStall);
      bytesBeforeStall -= n;
    }
    received.append(bytes.substr(0, n));
    return static_cast<long>(n);
  }
  int waits = 0;
  void wait(bool output, int ms) {
    ++waits;
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, platform::waitPassMs);
    std::int64_t until = nowMs + ms;
    if (output && stallEndsMs > nowMs && stallEndsMs < until) until = stallEndsMs;
    nowMs = until;
  }
  void waitPass(bool starts) {
    passes.push_back({nowMs, starts});
    if (onPass) onPass(*this);
  }
};

// What the driver's checks do when they end the door: never return.
struct DoorEnded {};

// Sent as the driver sends: the checks and the line's wait wherever the rule
// hands a wait back.
void send(SendQueue& queue, TestLine& line, std::int64_t deadline = -1) {
  testing_send::sendWithChecks(queue, line, deadline);
}

SendQueue queued(const std::string& bytes) {
  SendQueue queue;
  queue.append(bytes);
  return queue;
}

struct StallCase {
  const char* name;
  std::string queued;
  std::size_t bytesBeforeStall;
  std::int64_t stallMs;
  std::string received;
};

void PrintTo(const StallCase& row, std::ostream* os) { *os << row.name; }

class StalledLine : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledLine, LosesAtMostOneUnitPerSpentBudget) {
  const StallCase& c = GetParam();
  TestLine line;
  line.bytesBeforeStall = c.bytesBeforeStall;
  line.stallEndsMs = c.stallMs;
  SendQueue queue = queued(c.queued);
  send(queue, line);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(line.received, c.received);
}

const std::string colour = "\x1b[1;33m";

INSTANTIATE_TEST_SUITE_P(
    Cases, StalledLine,
    ::testing::Values(
        StallCase{"ShortStallLosesNothing", "listing", 0, budgetMs / 2, "listing"},
        StallCase{"OneBudgetCostsOneByteNotTheBlock", std::string(3000, 'x') + "end", 0, budgetMs + 5000,
                  std::string(2999, 'x') + "end"},
        StallCase{"TwoBudgetsCostTwoBytes", "abcdef", 2, 2 * budgetMs + 5000, "abef"},
        StallCase{"ASequenceNotYetBegunGoesWhole", "ab" + colour + "text", 2, budgetMs + 5000, "abtext"},
        StallCase{"APartlySentSequenceIsNeverCut", "ab" + colour + "text", 5, 3 * budgetMs + 5000, "ab" + colour + "text"},
        StallCase{"AfterThePartlySentSequenceTheNextByteGoes", "ab" + colour + "text", 5 + 4, 2 * budgetMs + 5000,
                  "ab" + colour + "xt"},
        StallCase{"TwoCharacterSequenceIsOneUnit", "\x1b" "cabc", 0, budgetMs + 5000, "abc"},
        StallCase{"ARunOfParametersLongerThanASequenceIsText", "\x1b[" + std::string(40, '1') + "m", 0, budgetMs + 5000,
                  std::string(40 - 31, '1') + "m"},
        StallCase{"AUtf8CharacterIsOneUnit", "\xE2\x96\x91" "abc", 0, budgetMs + 5000, "abc"},
        StallCase{"ADoubled255IsOneUnit", "\xFF\xFF" "abc", 0, budgetMs + 5000, "abc"},
        StallCase{"APartlySentDoubled255IsNeverCut", "a\xFF\xFF" "bc", 2, 3 * budgetMs + 5000, "a\xFF\xFF" "bc"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SendRule, TheRestOfADroppedSequenceQueuedLaterIsDroppedToo) {
  TestLine line;
  line.bytesBeforeStall = 2;
  line.stallEndsMs = budgetMs + 5000;
  SendQueue queue = queued("ab\x1b[1;3");
  send(queue, line);
  EXPECT_TRUE(queue.empty());
  queue.append("3mXY");  // the sequence's end, then text
  send(queue, line);
  EXPECT_EQ(line.received, "abXY");
  queue.append(colour + "Z");  // a new sequence afterwards is sent as it is
  send(queue, line);
  EXPECT_EQ(line.received, "abXY" + colour + "Z");
}

TEST(SendRule, AStallRunsTheChecksAtItsStartAndEverySecondUntilTheyEndIt) {
  TestLine line;
  line.stallEndsMs = std::numeric_limits<std::int64_t>::max();
  const std::int64_t timeUpMs = 40LL * 60 * 1000;  // the caller's time runs out
  line.onPass = [&](TestLine& l) {
    if (l.nowMs >= timeUpMs) throw DoorEnded{};
  };
  SendQueue queue = queued(std::string(4096, 'x'));
  EXPECT_THROW(send(queue, line), DoorEnded);
  ASSERT_FALSE(line.passes.empty());
  EXPECT_EQ(line.passes.front().atMs, 0);
  EXPECT_TRUE(line.passes.front().starts);
  for (std::size_t i = 1; i < line.passes.size(); ++i) {
    EXPECT_FALSE(line.passes[i].starts);
    ASSERT_LE(line.passes[i].atMs - line.passes[i - 1].atMs, platform::waitPassMs);
  }
  EXPECT_GE(line.nowMs, timeUpMs);
  EXPECT_LT(line.nowMs, timeUpMs + platform::waitPassMs + 100);
  // Forty minutes of stall cost one byte per budget, not the block.
  EXPECT_EQ(queue.size(), 4096u - static_cast<std::size_t>(timeUpMs / budgetMs));
}

TEST(SendRule, XoffCostsNoBudgetAndKeepsTheChecksRunning) {
  TestLine line;
  line.xoff = true;
  line.onPass = [](TestLine& l) {
    if (l.nowMs >= 10LL * 60 * 1000) l.xoff = false;  // ten minutes later, XON
  };
  SendQueue queue = queued("held back");
  send(queue, line);
  EXPECT_EQ(line.received, "held back");
  EXPECT_GE(line.passes.size(), 600u);
}

TEST(SendRule, ProgressStartsANewWait) {
  TestLine line;
  line.bytesBeforeStall = 3;
  line.stallEndsMs = 5000;
  line.onPass = [](TestLine& l) {
    if (l.nowMs >= 2000 && l.bytesBeforeStall == 0 && l.received.size() == 3) l.bytesBeforeStall = 2;
  };
  SendQueue queue = queued("abcdefgh");
  send(queue, line);
  EXPECT_EQ(line.received, "abcdefgh");
  int starts = 0;
  for (const auto& pass : line.passes) starts += pass.starts ? 1 : 0;
  EXPECT_EQ(starts, 2);  // the wait after the line took two more bytes is a new one
}

TEST(SendRule, WithoutADeadlineItNeverWaitsAndItsBudgetRunsOnAcrossTheWaitsItHandsBack) {
  TestLine line;
  line.stallEndsMs = std::numeric_limits<std::int64_t>::max();
  SendQueue queue = queued("abc");
  int calls = 0;
  bool first = true;
  while (queue.size() == 3) {
    const platform::SendWait wait = platform::sendQueued(queue, line, -1);
    ASSERT_TRUE(wait.held);
    EXPECT_TRUE(wait.forOutput);
    EXPECT_EQ(wait.starts, first);
    first = false;
    EXPECT_GT(wait.ms, 0);
    EXPECT_LE(wait.ms, platform::waitPassMs);
    line.nowMs += wait.ms;  // the caller's wait, as long as it was told
    ++calls;
  }
  EXPECT_EQ(line.waits, 0);
  EXPECT_EQ(queue.pending(), "bc");  // one unit for one whole budget
  EXPECT_GE(line.nowMs, budgetMs - 100);
  EXPECT_LE(line.nowMs, budgetMs + platform::waitPassMs + 100);  // ticks are 55 ms
  EXPECT_GE(calls, static_cast<int>(budgetMs / platform::waitPassMs));

  line.xoff = true;  // the caller's XOFF: a wait of its own, for the flow state
  const platform::SendWait held = platform::sendQueued(queue, line, -1);
  EXPECT_TRUE(held.held);
  EXPECT_FALSE(held.forOutput);
  EXPECT_EQ(line.waits, 0);
  line.xoff = false;
  line.stallEndsMs = 0;
  EXPECT_FALSE(platform::sendQueued(queue, line, -1).held);
  EXPECT_EQ(line.received, "bc");
}

TEST(SendRule, WithADeadlineItNeitherWaitsLongerNorRunsTheChecks) {
  TestLine line;
  line.xoff = true;
  SendQueue queue = queued("held back");
  send(queue, line, 2000);
  EXPECT_EQ(queue.size(), 9u);  // still queued, in order
  EXPECT_GE(line.nowMs, 2000);
  EXPECT_LT(line.nowMs, 2000 + platform::waitPassMs);
  EXPECT_TRUE(line.passes.empty());

  line.xoff = false;
  line.stallEndsMs = line.nowMs + 10000;
  send(queue, line, line.nowMs);  // nothing waits: what the line takes at once
  EXPECT_EQ(queue.size(), 9u);
  EXPECT_TRUE(line.passes.empty());
}

TEST(SendRule, AGoneLineGivesUpWhatIsQueued) {
  TestLine line;
  line.stallEndsMs = std::numeric_limits<std::int64_t>::max();
  line.onPass = [](TestLine& l) { l.hungUp = true; };
  SendQueue queue = queued(colour + "never");
  send(queue, line);
  EXPECT_TRUE(queue.empty());
  queue.append("x");  // what comes later starts afresh
  line.hungUp = false;
  line.stallEndsMs = 0;
  send(queue, line);
  EXPECT_EQ(line.received, "x");
}

TEST(SendRule, QueueGivesBackSentBytes) {
  SendQueue queue;
  std::string all;
  TestLine line;
  for (int round = 0; round < 1000; ++round) {
    const std::string piece(100, static_cast<char>('a' + round % 26));
    queue.append(piece);
    all += piece;
    line.bytesBeforeStall = 50;
    line.stallEndsMs = line.nowMs + 1;
    send(queue, line, line.nowMs);  // half of it goes each time
  }
  EXPECT_LE(queue.bytes.size(), 2 * queue.size() + 100);
  line.stallEndsMs = 0;
  send(queue, line);
  EXPECT_EQ(line.received, all);
}

}  // namespace
