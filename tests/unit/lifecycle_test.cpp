// Start-up and the exit path: the handler runs exactly once on every ending,
// with the ending's exit code.
#include "door_fixture.h"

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

using Lifecycle = DoorTest;

TEST_F(Lifecycle, StartupPreparesScreenAndStatusLine) {
  door::caller.userName = "Ann Smith";
  platform::setTextAttribute(0x4F);
  door::ansiPutText("left over from before");
  door::driverStartup();
  EXPECT_EQ(platform::textAttribute(), 7);
  EXPECT_EQ(platform::windowTop(), 1);
  EXPECT_EQ(platform::windowBottom(), 23);
  EXPECT_EQ(platform::cursorColumn(), 1);
  EXPECT_EQ(platform::cursorRow(), 1);
  EXPECT_EQ(screenRow(1), std::string(80, ' '));
  EXPECT_EQ(attributeAt(1, 1), 7);
  EXPECT_EQ(screenRow(24).substr(0, 11), " Ann Smith ");
  EXPECT_EQ(door::caller.firstName, "Ann");
  EXPECT_EQ(door::videoSegment, door::colorVideoSegment);
  EXPECT_EQ(door::multitaskerKind, 0);
}

TEST_F(Lifecycle, MonochromeTerminalSelectsTheMonochromeSegment) {
  platform::fake::setTextMode(7);
  door::driverStartup();
  EXPECT_EQ(door::videoSegment, door::monoVideoSegment);
}

TEST_F(Lifecycle, LocalStartupSendsNothingAndOpensNoLine) {
  door::driverStartup();
  EXPECT_FALSE(platform::fake::lineOpened());
  EXPECT_EQ(platform::fake::takeLineSent(), "");
}

struct Ending {
  const char* name;
  std::function<void()> end;
  int code;
};

class EveryEnding : public DoorTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EveryEnding, RunsTheHandlerOnceWithTheRightCode) {
  door::caller.userName = "Ann";
  door::driverStartup();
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
  door::caller.userName = "Ann";
  door::driverStartup();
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
  door::caller.comPort = 2;
  door::caller.baudRate = 2400;
  door::driverStartup();
  EXPECT_TRUE(platform::fake::lineOpened());
  EXPECT_EQ(platform::fake::linePort(), 2);
  platform::fake::takeLineSent();
  exitCodeOf([] { platform::exitProgram(0); });
  EXPECT_EQ(platform::fake::takeLineSent(), "\x1b[0;37;40m");
  EXPECT_FALSE(platform::fake::lineOpened());
  EXPECT_FALSE(door::portOpen);
}

TEST_F(Lifecycle, RemoteWithoutAnsiSendsNothingAtExit) {
  door::caller.comPort = 2;
  door::caller.baudRate = 2400;
  door::caller.ansiEnabled = 0;
  door::driverStartup();
  exitCodeOf([] { platform::exitProgram(0); });
  EXPECT_EQ(platform::fake::takeLineSent(), "");
}

TEST_F(Lifecycle, RuntimeErrorIsReportedAfterTheStatusRowsAreCleared) {
  door::driverStartup();
  EXPECT_EQ(exitCodeOf([] { platform::runtimeError(2); }), 2);
  EXPECT_EQ(screenRow(24).substr(0, 16), "Runtime error 2 ");
  EXPECT_EQ(platform::fake::stderrText(), "");
}

TEST_F(Lifecycle, HeadlessRuntimeErrorGoesToStandardErrorToo) {
  platform::fake::setSysopTerminal(false);
  door::driverStartup();
  EXPECT_EQ(exitCodeOf([] { platform::runtimeError(101); }), 101);
  EXPECT_EQ(platform::fake::stderrText(), "Runtime error 101\n");
}

TEST_F(Lifecycle, CtrlBreakShowsCaretC) {
  door::driverStartup();
  door::writeText("abc");
  EXPECT_EQ(exitCodeOf([] { platform::ctrlBreak(); }), 255);
  EXPECT_EQ(screenRow(1).substr(0, 5), "abc^C");
}

}  // namespace
