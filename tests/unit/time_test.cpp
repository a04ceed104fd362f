// Time accounting against the fake clock.
#include "door_fixture.h"
#include "driver/supervise/sysop_keys.h"
#include "platform/keyboard.h"

namespace {

using namespace testing_door;
using platform::fake::advanceMs;
using platform::fake::setTimeOfDay;

using TimeAccounting = DoorTest;

TEST_F(TimeAccounting, MinutesUsedCountWholeMinutes) {
  setTimeOfDay(10, 0, 0);
  door::noteDoorStartTime();
  advanceMs(59'999);
  EXPECT_EQ(door::minutesUsed(), 0);
  advanceMs(1);
  EXPECT_EQ(door::minutesUsed(), 1);
  EXPECT_EQ(door::minutesRemaining(), 59);
}

TEST_F(TimeAccounting, AcrossMidnight) {
  setTimeOfDay(23, 58, 30);
  door::noteDoorStartTime();
  advanceMs(179'000);  // 00:01:29
  EXPECT_EQ(door::secondsOfDay(), 89);
  EXPECT_EQ(door::minutesUsed(), 2);
  EXPECT_EQ(door::secondsSince(23 * 3600 + 58 * 60 + 30), 179);
}

TEST_F(TimeAccounting, SecondsSinceSameSecondIsZero) {
  setTimeOfDay(0, 0, 0);
  EXPECT_EQ(door::secondsSince(door::secondsOfDay()), 0);
  EXPECT_EQ(door::secondsSince(86399), 1);
}

TEST_F(TimeAccounting, RemainingGoesNegative) {
  door::noteDoorStartTime();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 12; });
  for (int press = 0; press < 3; ++press) door::handleSysopKey(platform::scan::f6);  // 5 minutes less each
  EXPECT_EQ(door::minutesRemaining(), -3);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 0; });
  EXPECT_EQ(door::minutesRemaining(), 0);
}

TEST_F(TimeAccounting, StartTimeIsTheClockAtThatMoment) {
  setTimeOfDay(7, 8, 9);
  door::noteDoorStartTime();
  EXPECT_EQ(door::superviseState().doorStartTime.hour, 7);
  EXPECT_EQ(door::superviseState().doorStartTime.minute, 8);
  EXPECT_EQ(door::superviseState().doorStartTime.second, 9);
}

}  // namespace
