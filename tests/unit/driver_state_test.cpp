// The driver's state is its parts, one per layer, and the reset between
// in-process visits sets every part back to a fresh one: no field of a whole
// visit (start-up from a drop file, the line, the board's dialogue, the
// status line, the ending) is left behind.
#include "board_fixture.h"

#include "app/door_main.h"
#include "driver/setup/door_identity.h"
#include "driver/setup/settings.h"
#include "driver/supervise/driver_state.h"
#include "driver/supervise/lifecycle.h"
#include "driver/supervise/node_status.h"
#include "driver/supervise/reset_driver.h"
#include "platform/keyboard.h"

namespace {

using namespace testing_board;
namespace fake = platform::fake;

// After the title (3 s of probing, 2 s of pause) and the listing.
constexpr std::int64_t afterTitleMs = 10000;

std::string dosLines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

class DriverStateReset : public BoardTest {
 protected:
  // The tests after these see the Qrib's identity, whatever happened here.
  void TearDown() override {
    door::setDoorIdentity({});
    BoardTest::TearDown();
  }

  // A remote caller on COM1 at 2400 bit/s, from the node's DOOR.SYS, who adds
  // an entry and leaves; the sysop looks at the help page on the way. The
  // door gives its identity first, with a setting of its own, as a door's
  // value does before start-up.
  void runWholeVisit() {
    door::DoorIdentity identity;
    identity.version = "9.9";
    identity.summary = "A wall for a whole visit.";
    identity.settings = {{"wall", "", "WALL.TXT", "the wall's file"}};
    door::setDoorIdentity(identity);
    std::string doorSys = "COM1:\r\n2400\r\n";
    for (int line = 3; line <= 38; ++line)
      doorSys += (line == 10 ? std::string("Ann Caller") : line == 20 ? std::string("GR") : std::string("1")) + "\r\n";
    writeBytes(dir / "DOOR.SYS", doorSys);
    writeBytes(dir / "door.cfg", dosLines({"GAP", ".", "", "", "0"}));
    fake::setCommandLine({"door.cfg", "--charset", "auto", "--wall", "mine.txt"});
    ASSERT_EQ(exitCodeOf([] { door::driverStartup(); }), -1) << fake::stderrText();
    fake::pressExtended(platform::scan::home);  // the status line's help page
    fake::callerSendsAt(afterTitleMs, "y" "Hello wall\r" "\r" "third\bD\r" "\r" "last line\r" "\r");
    EXPECT_EQ(exitCodeOf([] { graffiti::runDoor(testing_board::resetVisit()); }), 0);
  }
};

// Which parts differ from a fresh driver's.
std::vector<std::string> partsChanged(const door::DriverState& state) {
  const door::DriverState fresh{};
  std::vector<std::string> changed;
  if (!(state.core == fresh.core)) changed.emplace_back("core");
  if (!(state.setup == fresh.setup)) changed.emplace_back("setup");
  if (!(state.serial == fresh.serial)) changed.emplace_back("serial");
  if (!(state.term == fresh.term)) changed.emplace_back("term");
  if (!(state.supervise == fresh.supervise)) changed.emplace_back("supervise");
  return changed;
}

TEST_F(DriverStateReset, AVisitChangesEveryPartAndTheResetLeavesNoneOfItBehind) {
  runWholeVisit();
  ASSERT_EQ(door::callerRecord().userName, "Ann Caller");  // the visit ran as arranged
  ASSERT_EQ(door::settingValue("wall"), "mine.txt");
  EXPECT_EQ(partsChanged(door::driverState()),
            (std::vector<std::string>{"core", "setup", "serial", "term", "supervise"}));

  door::resetDriver();

  EXPECT_EQ(partsChanged(door::driverState()), std::vector<std::string>{});
  EXPECT_TRUE(door::driverState() == door::DriverState{});
  // What watchers are told the node is doing is the driver's too.
  EXPECT_EQ(door::doorActivity(), "starting");
  // The door's identity and its setting with it: the Qrib's again.
  EXPECT_TRUE(door::doorIdentity() == door::DoorIdentity{}) << door::doorIdentity().name;
  EXPECT_FALSE(door::findSetting("wall").has_value());
}

TEST_F(DriverStateReset, TheResetForgetsWhatTheNodeWasDoing) {
  door::setDoorActivity("listing the board");
  door::resetDriver();
  EXPECT_EQ(door::doorActivity(), "starting");
}

TEST_F(DriverStateReset, TheComparisonSeesAFieldOfEachPart) {
  // One field of each part set by hand, so a part whose comparison missed
  // fields would not pass for fresh.
  door::resetDriver();
  door::DriverState state{};
  state.setup.caller.commHandle = 5;
  state.serial.rxRing[1023] = 1;
  state.term.typing.code = 1;
  state.supervise.shellScreen[3999] = 1;
  door::setDriverState(state);
  EXPECT_EQ(partsChanged(door::driverState()), (std::vector<std::string>{"setup", "serial", "term", "supervise"}));
  door::resetDriver();
  EXPECT_EQ(partsChanged(door::driverState()), std::vector<std::string>{});
}

}  // namespace
