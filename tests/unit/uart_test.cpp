// The line's rules: divisor, character format, the receive ring with
// XON/XOFF, and what start-up programs.
#include "door_fixture.h"

#include "../../platform/common/send_budget.h"

#include <array>
#include <string>
#include <vector>

namespace {

using namespace testing_door;
namespace fake = platform::fake;

TEST(LineRules, Divisor) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> table = {
      {2400, 48}, {9600, 12}, {19200, 6}, {115200, 1}, {1000, 115}, {300, 384}, {230400, 0}, {0, 0}};
  for (const auto& [rate, divisor] : table) EXPECT_EQ(door::rateDivisor(rate), divisor) << rate;
}

// The character format goes to the line as asked; a format out of range
// leaves the line's format as it was.
struct FormatCase {
  const char* name;
  std::array<int, 3> asked;  // data bits, parity, stop bits
  bool taken;
};

class LineFormat : public DoorTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LineFormat, ReachesTheLineOrChangesNothing) {
  door::openPort(1);
  ASSERT_TRUE(door::portIsOpen());
  door::setLineControl(8, 0, 1);
  const auto [data, parity, stop] = GetParam().asked;
  door::setLineControl(data, parity, stop);
  EXPECT_EQ(fake::lineFormat(), GetParam().taken ? GetParam().asked : (std::array<int, 3>{8, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Formats, LineFormat,
                         ::testing::Values(FormatCase{"SevenOddTwo", {7, 1, 2}, true},
                                           FormatCase{"FiveEvenOne", {5, 2, 1}, true},
                                           FormatCase{"SixNoneTwo", {6, 0, 2}, true},
                                           FormatCase{"NineDataBits", {9, 0, 1}, false},
                                           FormatCase{"FourDataBits", {4, 0, 1}, false},
                                           FormatCase{"ParityThree", {8, 3, 1}, false},
                                           FormatCase{"ParityNegative", {8, -1, 1}, false},
                                           FormatCase{"NoStopBit", {8, 0, 0}, false},
                                           FormatCase{"ThreeStopBits", {8, 0, 3}, false}),
                         [](const ::testing::TestParamInfo<FormatCase>& format) { return std::string(format.param.name); });

TEST(LineRules, SendBudgetOnTheWrappingTickCount) {
  struct Case {
    std::uint16_t since, now;
    int left;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 2160}, {100, 2259, 1}, {100, 2260, 0}, {100, 9000, -6740},
                                          {65500, 100, 2160 - 136}, {65535, 2159, 0}})
    EXPECT_EQ(platform::SendBudget{c.since}.ticksLeft(c.now), c.left) << c.since << " " << c.now;
  EXPECT_FALSE(platform::SendBudget{65000}.spent(1000));  // 1536 ticks across the wrap
  EXPECT_TRUE(platform::SendBudget{65000}.spent(1624));
}

class ReceiveRing : public DoorTest {
 protected:
  std::size_t deliver(const std::string& bytes) {
    return door::serialInterrupt(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
};

TEST_F(ReceiveRing, EmptyRingGivesFFAndKeepsItsIndices) {
  EXPECT_FALSE(door::dataWaiting());
  EXPECT_EQ(door::receiveByte(), 0xFF);
  // A read of the empty ring that moved its head would leave it looking
  // full: the ring stays empty, and the next byte is the next one read.
  EXPECT_FALSE(door::dataWaiting());
  EXPECT_EQ(deliver("A"), 1u);
  EXPECT_EQ(door::receiveByte(), 'A');
  EXPECT_FALSE(door::dataWaiting());
}

TEST_F(ReceiveRing, XonXoffAreActedOnAndNeverStored) {
  EXPECT_EQ(deliver("\x13"), 1u);
  EXPECT_TRUE(door::callerHoldsSending());
  EXPECT_FALSE(door::dataWaiting());
  deliver("\x11");
  EXPECT_FALSE(door::callerHoldsSending());
  deliver("\x13" "A");  // any other byte resumes sending too, and is stored
  EXPECT_FALSE(door::callerHoldsSending());
  EXPECT_EQ(door::receiveByte(), 'A');
  EXPECT_FALSE(door::dataWaiting());
}

TEST_F(ReceiveRing, WrapsAroundInOrder) {
  for (int round = 0; round < 5; ++round) {
    std::string bytes;
    for (int i = 0; i < 700; ++i) bytes += static_cast<char>('a' + (round * 700 + i) % 26);
    ASSERT_EQ(deliver(bytes), bytes.size());
    for (char expected : bytes) ASSERT_EQ(door::receiveByte(), static_cast<std::uint8_t>(expected));
  }
  EXPECT_FALSE(door::dataWaiting());
}

TEST_F(ReceiveRing, FullRingHoldsBackInsteadOfLosingItsContent) {
  const std::string flood(1500, 'x');
  EXPECT_EQ(deliver(flood), 1023u);
  EXPECT_TRUE(door::dataWaiting());  // 1023 unread bytes are still there
  EXPECT_EQ(deliver("y"), 0u);
  EXPECT_EQ(deliver("y\x13"), 0u);   // flow control still acted on
  EXPECT_TRUE(door::callerHoldsSending());
  EXPECT_EQ(deliver("\x13y"), 1u);   // the held y came after the XOFF
  EXPECT_FALSE(door::callerHoldsSending());
  EXPECT_EQ(deliver("\x13"), 1u);
  EXPECT_TRUE(door::callerHoldsSending());
  door::receiveByte();
  EXPECT_EQ(deliver("y"), 1u);
  int count = 0;
  while (door::dataWaiting()) {
    door::receiveByte();
    ++count;
  }
  EXPECT_EQ(count, 1023);
}

TEST_F(ReceiveRing, FloodFromTheCallerArrivesWhole) {
  makeRemote();
  std::string flood;
  for (int i = 0; i < 5000; ++i) flood += static_cast<char>('0' + i % 10);
  fake::callerSends(flood);
  EXPECT_EQ(fake::callerBytesHeldBack(), 5000u - 1023u);
  std::string got;
  while (got.size() < flood.size()) {
    while (door::dataWaiting()) got += static_cast<char>(door::receiveByte());
    fake::deliverHeldBack();
  }
  EXPECT_EQ(got, flood);
}

}  // namespace
