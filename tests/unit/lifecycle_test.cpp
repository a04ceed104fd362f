// Start-up and the exit path: the handler runs exactly once on every ending,
// with the ending's exit code.
#include "setup_fixture.h"

#include "driver/supervise/lifecycle.h"
#include "driver/term/output.h"
#include "platform/process.h"

#include <functional>

namespace {

using namespace testing_door;
using platform::fake::ProgramExit;

int exitCodeOf(const std::function<void()>& ending) {
  try {
    ending();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

// Start-up reads a node directory: door.cfg naming DOOR.SYS with the caller.
struct Node {
  std::string name = "Ann";
  std::string port = "COM0:";
  std::string rate = "0";
  bool ansi = true;
  std::string lockedRate = "0";
};

class Lifecycle : public testing_setup::SetupTest {
 protected:
  void startDoor(const Node& node = {}) {
    std::string doorSys = node.port + "\r\n" + node.rate + "\r\n";
    for (int line = 3; line <= 38; ++line)
      doorSys += (line == 10 ? node.name : line == 20 ? (node.ansi ? "GR" : "NG") : std::string("1")) + "\r\n";
    write("DOOR.SYS", doorSys);
    write("door.cfg", testing_setup::dosLines({"GAP", dir().string(), "", "", node.lockedRate}));
    platform::fake::setCommandLine({file("door.cfg").string()});
    door::driverStartup();
  }
};

TEST_F(Lifecycle, StartupPreparesScreenAndStatusLine) {
  platform::setTextAttribute(0x4F);
  door::ansiPutText("left over from before");
  startDoor({.name = "Ann Smith"});
  EXPECT_EQ(platform::textAttribute(), 7);
  EXPECT_EQ(platform::windowTop(), 1);
  EXPECT_EQ(platform::windowBottom(), 23);
  EXPECT_EQ(platform::cursorColumn(), 1);
  EXPECT_EQ(platform::cursorRow(), 1);
  EXPECT_EQ(screenRow(1), std::string(80, ' '));
  EXPECT_EQ(attributeAt(1, 1), 7);
  EXPECT_EQ(screenRow(24).substr(0, 11), " Ann Smith ");
  EXPECT_EQ(door::callerRecord().firstName, "Ann");
  EXPECT_EQ(door::superviseState().multitaskerKind, 0);
}

TEST_F(Lifecycle, RemoteVisitProgramsTheConnectRate8N1) {
  startDoor({.port = "COM2:", .rate = "2400"});
  EXPECT_TRUE(door::portIsOpen());
  EXPECT_EQ(platform::fake::linePort(), 2);
  EXPECT_EQ(platform::fake::lineSpeed(), 2400);
  EXPECT_EQ(platform::fake::lineFormat(), (std::array<int, 3>{8, 0, 1}));
}

TEST_F(Lifecycle, LockedRateWinsButTheStatusLineShowsTheConnectRate) {
  startDoor({.port = "COM1:", .rate = "2400", .lockedRate = "19200"});
  EXPECT_EQ(platform::fake::lineSpeed(), 19200);
  EXPECT_NE(screenRow(25).find("(2400)"), std::string::npos);
}

TEST_F(Lifecycle, RateThatDoesNotDivideIsTruncatedByTheDivisor) {
  startDoor({.port = "COM1:", .rate = "1000"});
  EXPECT_EQ(platform::fake::lineSpeed(), 115200 / 115);
}

TEST_F(Lifecycle, LocalVisitNamingAPortOpensNothing) {
  startDoor({.port = "COM1:", .rate = "0"});  // a local logon from the BBS
  EXPECT_FALSE(platform::fake::lineOpened());
  EXPECT_FALSE(door::portIsOpen());
}

TEST_F(Lifecycle, LineThatWillNotOpenIsASetupFailure) {
  platform::fake::refuseLineOpen(true);
  expectFailure([&] { startDoor({.port = "COM3:", .rate = "9600"}); },
                "\xfe ERROR: Unable to open the line of COM3 (refused by the test)!");
  EXPECT_FALSE(door::portIsOpen());
}

TEST_F(Lifecycle, LocalStartupSendsNothingAndOpensNoLine) {
  startDoor();
  EXPECT_FALSE(platform::fake::lineOpened());
  EXPECT_EQ(platform::fake::takeLineSent(), "");
}

struct Ending {
  const char* name;
  std::function<void()> end;
  int code;
};

class EveryEnding : public Lifecycle, public ::testing::WithParamInterface<Ending> {};

TEST_P(EveryEnding, RunsTheHandlerOnceWithTheRightCode) {
  startDoor();
  EXPECT_EQ(exitCodeOf(GetParam().end), GetParam().code);
  EXPECT_EQ(platform::fake::exitHandlerRuns(), 1);
  // A second ending (inside or after the handler) does not run it again.
  exitCodeOf([] { platform::exitProgram(0); });
  EXPECT_EQ(platform::fake::exitHandlerRuns(), 1);
}

INSTANTIATE_TEST_SUITE_P(Endings, EveryEnding,
                         ::testing::Values(Ending{"Normal", [] { platform::exitProgram(0); }, 0},
                                           Ending{"CtrlBreak", [] { platform::ctrlBreak(); }, 255},
                                           Ending{"RuntimeError", [] { platform::runtimeError(5); }, 5},
                                           Ending{"DiskWrite", [] { platform::runtimeError(101); }, 101}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Lifecycle, ExitClearsTheStatusRowsAndLeavesTheCursorAtRow24) {
  startDoor();
  door::setColor(14, 1);
  door::writeText("visit");
  exitCodeOf([] { platform::exitProgram(0); });
  EXPECT_EQ(screenRow(24), std::string(80, ' '));
  EXPECT_EQ(screenRow(25), std::string(80, ' '));
  EXPECT_EQ(attributeAt(1, 24), 7);
  EXPECT_EQ(attributeAt(80, 25), 7);
  EXPECT_EQ(platform::windowTop(), 24);
  EXPECT_EQ(platform::cursorRow(), 1);
  EXPECT_EQ(platform::cursorColumn(), 1);
  EXPECT_EQ(platform::textAttribute(), 7);
  EXPECT_EQ(screenRow(1).substr(0, 5), "visit");
}

TEST_F(Lifecycle, RemoteExitResetsTheCallersColourAndClosesTheLine) {
  startDoor({.port = "COM2:", .rate = "2400"});
  EXPECT_TRUE(platform::fake::lineOpened());
  EXPECT_EQ(platform::fake::linePort(), 2);
  platform::fake::takeLineSent();
  exitCodeOf([] { platform::exitProgram(0); });
  EXPECT_EQ(platform::fake::takeLineSent(), "\x1b[0;37;40m");
  EXPECT_FALSE(platform::fake::lineOpened());
  EXPECT_FALSE(door::portIsOpen());
}

TEST_F(Lifecycle, RemoteWithoutAnsiSendsNothingAtExit) {
  startDoor({.port = "COM2:", .rate = "2400", .ansi = false});
  exitCodeOf([] { platform::exitProgram(0); });
  EXPECT_EQ(platform::fake::takeLineSent(), "");
}

TEST_F(Lifecycle, RuntimeErrorIsReportedAfterTheStatusRowsAreCleared) {
  startDoor();
  EXPECT_EQ(exitCodeOf([] { platform::runtimeError(2); }), 2);
  EXPECT_EQ(screenRow(24).substr(0, 16), "Runtime error 2 ");
  EXPECT_EQ(platform::fake::stderrText(), "Runtime error 2\n");
}

TEST_F(Lifecycle, HeadlessRuntimeErrorGoesToStandardErrorToo) {
  platform::fake::setSysopTerminal(false);
  startDoor({.port = "COM1:", .rate = "2400"});
  EXPECT_EQ(exitCodeOf([] { platform::runtimeError(101); }), 101);
  EXPECT_EQ(platform::fake::stderrText(), "Runtime error 101\n");
}

// A local visit (rate 0) shows everything on the sysop's terminal only:
// without one, nobody would see it, so it does not start.
TEST_F(Lifecycle, HeadlessLocalVisitIsASetupFailure) {
  platform::fake::setSysopTerminal(false);
  expectFailure([this] { startDoor({.port = "COM1:", .rate = "0"}); },
                "\xFE ERROR: A local visit (connect rate 0) needs a terminal on standard input and output!");
}

TEST_F(Lifecycle, CtrlBreakShowsCaretC) {
  startDoor();
  door::writeText("abc");
  EXPECT_EQ(exitCodeOf([] { platform::ctrlBreak(); }), 255);
  EXPECT_EQ(screenRow(1).substr(0, 5), "abc^C");
}

}  // namespace
