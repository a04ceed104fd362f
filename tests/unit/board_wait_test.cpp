// Another node holds the board (a door stopped while it saved, a debugger, a
// hung network file system): the listing and the save wait in steps that
// still act on the sysop's keys, a hang-up and the end of the caller's time,
// and give up after the bound with a line to the caller and a report on
// standard error.
#include "board_fixture.h"

#include "driver/setup/event_log.h"
#include "driver/setup/settings.h"
#include "platform/files.h"
#include "platform/keyboard.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace testing_board;
namespace fake = platform::fake;

const graffiti::BoardEntry entry{{"a", "b", "c", "d", "e"}, "Waiter"};

class HeldBoard : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    setBoard(numberedBoard(1, 3));
    testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 30; });
    testing_door::makeRemote(2400, false);
    bool busy = false;
    ASSERT_EQ(platform::openLockedWithin("Qrib.dat", true, 0, held, busy), 0);
    ASSERT_FALSE(busy);
  }
  void TearDown() override {
    platform::closeFile(held);
    BoardTest::TearDown();
  }
  int held = -1;
};

TEST_F(HeldBoard, SaveGivesUpAfterTheBoundAndTellsTheCaller) {
  fake::takeLineSent();
  EXPECT_EQ(exitCodeOf([] { EXPECT_FALSE(graffiti::saveEntry(testing_board::visit())); }), -1);
  EXPECT_EQ(board(), numberedBoard(1, 3));
  EXPECT_GE(fake::nowMs(), graffiti::boardWaitSeconds * 1000 - 1000);
  EXPECT_LT(fake::nowMs(), graffiti::boardWaitSeconds * 1000 + 5000);
  const std::string sent = fake::takeLineSent();
  EXPECT_NE(sent.find(graffiti::entryNotSavedText), std::string::npos) << sent;
  EXPECT_EQ(sent.find(graffiti::closingQuip), std::string::npos) << sent;
  EXPECT_NE(fake::stderrText().find("Qrib.dat: held by another node"), std::string::npos) << fake::stderrText();
}

TEST_F(HeldBoard, ListingGivesUpAndTheVisitGoesOn) {
  graffiti::listBoard(testing_board::visit());
  EXPECT_EQ(testing_board::visit().entriesShown, 0);
  EXPECT_EQ(fake::takeLineSent(), "\x0c" + std::string(graffiti::boardBusyText) + "\r\n");
  EXPECT_NE(fake::stderrText().find("board not listed"), std::string::npos) << fake::stderrText();
}

// A listing or a trim that gives up is logged as a save that gives up is.
TEST_F(HeldBoard, ListingAndTrimThatGiveUpAreLogged) {
  door::putSetting(*door::findSetting("log"), "Qrib.log");
  door::startVisitLog();
  graffiti::listBoard(testing_board::visit());
  testing_board::visit().listed = {true, 1, 0};
  graffiti::trimBoard(testing_board::visit());
  const std::string log = readBytes(dir / "Qrib.log");
  EXPECT_NE(log.find(" board not listed: the board was held by another node\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" board not trimmed: the board was held by another node\n"), std::string::npos) << log;
  EXPECT_EQ(board(), numberedBoard(1, 3));
}

// What ends the wait before the bound, and when.
struct WaitEnding {
  const char* name;
  std::function<void()> arrange;
  std::int64_t endsAtMs;
  std::string message;  // what the caller is told, as in any other wait
};

std::vector<WaitEnding> waitEndings() {
  return {
      {"SysopQuitKey", [] { fake::pressKeysAt(2000, {0, platform::scan::f9}); }, 2000, ""},
      {"CallerHangsUp", [] { fake::hangUpAt(3000); }, 3000, "Loss of Carrier Detected!  Returning to BBS!"},
      // One minute left, 50 seconds of it used before the save.
      {"TimeRunsOut",
       [] {
         testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 1; });
         fake::advanceMs(50000);
       },
       60000, "Sorry, your time has expired!"},
  };
}

class WaitEnds : public HeldBoard, public ::testing::WithParamInterface<WaitEnding> {};

TEST_P(WaitEnds, TheDoorWithCodeZeroAndNothingSaved) {
  GetParam().arrange();
  EXPECT_EQ(exitCodeOf([] { graffiti::appendEntry(testing_board::visit(), entry); }), 0);
  EXPECT_GE(fake::nowMs(), GetParam().endsAtMs);
  EXPECT_LT(fake::nowMs(), GetParam().endsAtMs + 1500);
  EXPECT_EQ(board(), numberedBoard(1, 3));
  if (!GetParam().message.empty()) {
    bool shown = false;
    for (int row = 1; row <= 23; ++row) shown = shown || testing_door::screenRow(row).rfind(GetParam().message, 0) == 0;
    EXPECT_TRUE(shown) << GetParam().message;
  }
}

INSTANTIATE_TEST_SUITE_P(Events, WaitEnds, ::testing::ValuesIn(waitEndings()),
                         [](const auto& row) { return std::string(row.param.name); });

// A sysop key that does not end the door (F7, five more minutes) is acted on
// during the wait, which then goes on.
TEST_F(HeldBoard, SysopKeyThatDoesNotEndTheDoorWorksDuringTheWait) {
  fake::pressKeysAt(1000, {0, platform::scan::f7});
  const auto before = door::callerRecord().minutesLeft;
  EXPECT_FALSE(graffiti::appendEntry(testing_board::visit(), entry));
  EXPECT_EQ(door::callerRecord().minutesLeft, before + 5);
  EXPECT_EQ(fake::keysPending(), 0u);
}

// Random schedules of what may happen during the wait: sysop keys that do
// not end the door (F6, F7, Home, an ordinary key), and maybe the quit key or
// a hang-up. Whatever the schedule, the wait ends at the first ending event
// (exit code 0) or else gives up at the bound; every key pressed before the
// end was acted on; the board is never touched.
class WaitSchedule : public HeldBoard, public ::testing::WithParamInterface<unsigned> {};

TEST_P(WaitSchedule, EndsAtTheFirstEndingOrTheBound) {
  std::mt19937 random(GetParam());
  const std::int64_t bound = graffiti::boardWaitSeconds * 1000;
  std::int64_t endsAt = bound;
  bool quitKey = false;
  if (random() % 3 != 0) {
    endsAt = 200 + static_cast<std::int64_t>(random() % static_cast<unsigned>(bound - 2000));
    quitKey = random() % 2 == 0;
    if (!quitKey) fake::hangUpAt(endsAt);
  }
  int expectedMinutes = door::callerRecord().minutesLeft;
  // The keyboard gives keys in the order pressed: they are pressed in time
  // order, none on the very moment of the end.
  std::vector<std::pair<std::int64_t, std::uint8_t>> keys(random() % 6);
  const std::uint8_t kinds[] = {platform::scan::f6, platform::scan::f7, platform::scan::home, 0};
  for (auto& [at, kind] : keys) {
    do at = 100 + static_cast<std::int64_t>(random() % static_cast<unsigned>(bound - 3000));
    while (at + 1000 >= endsAt && at <= endsAt + 1000);
    kind = kinds[random() % 4];
  }
  if (quitKey) keys.emplace_back(endsAt, platform::scan::f9);
  std::sort(keys.begin(), keys.end());
  for (const auto& [at, kind] : keys) {
    if (kind == 0) {
      fake::pressKeysAt(at, {'x'});
    } else {
      fake::pressKeysAt(at, {0, kind});
    }
    // A key due before the end is acted on.
    if (at < endsAt) expectedMinutes += kind == platform::scan::f6 ? -5 : kind == platform::scan::f7 ? 5 : 0;
  }
  const int code = exitCodeOf([] { EXPECT_FALSE(graffiti::appendEntry(testing_board::visit(), entry)); });
  EXPECT_EQ(code, endsAt < bound ? 0 : -1);
  EXPECT_GE(fake::nowMs(), endsAt - (endsAt < bound ? 0 : 1000));
  EXPECT_LT(fake::nowMs(), endsAt + 1500);
  EXPECT_EQ(door::callerRecord().minutesLeft, expectedMinutes);
  EXPECT_EQ(board(), numberedBoard(1, 3));
}

INSTANTIATE_TEST_SUITE_P(Seeds, WaitSchedule, ::testing::Range(1u, 13u),
                         [](const auto& row) { return "Seed" + std::to_string(row.param); });

}  // namespace
