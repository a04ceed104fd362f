// The driver's waits and endings call the supervision registered with it,
// whatever it is: here a fake one that notes each call and answers as the
// test tells it. Without one the door does not start, and a wait does not
// run unchecked.
#include "door_fixture.h"

#include "driver/core/supervision_hooks.h"
#include "driver/supervise/lifecycle.h"
#include "driver/supervise/reset_driver.h"
#include "driver/term/file_display.h"
#include "driver/term/input.h"
#include "platform/keyboard.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace testing_door;
namespace fake = platform::fake;
using Calls = std::vector<std::string>;

// Calls are noted as text in the order they arrive, so a test can compare a whole sequence at
// once. The questions about time and the release of the time slice leave no entry, since a wait
// may ask them any number of times.
class FakeSupervision final : public door::Supervision {
 public:
  std::vector<std::string> calls;
  // Enough to keep a wait going; a test sets it to 0 to make the time run out.
  std::int16_t minutesLeft = 100;

  void drawStatusLine(bool clearFirst) override {
    calls.emplace_back(clearFirst ? "status line cleared" : "status line");
  }
  void handleSysopKey(std::uint8_t scanCode) override { calls.push_back("sysop key " + std::to_string(scanCode)); }
  std::int16_t minutesRemaining() override { return minutesLeft; }
  // This answer does not count down with the fake clock, so minutesLeft alone says whether the
  // time is up, even when a test lets minutes pass.
  std::int64_t msToTimeLimit() override { return 60'000; }
  void releaseTimeSlice() override {}
  // The entry tells the first pass of a wait from the later ones; the second argument is ignored.
  std::int64_t waitPass(bool starts, bool) override {
    calls.emplace_back(starts ? "send wait starts" : "send wait");
    return 1000;
  }
  void sendWaitEnded() override { calls.emplace_back("send wait ended"); }
  // An ending noted by reason and one noted by message get the same prefix, so the tests check the
  // text and not which of the two calls brought it.
  void noteEnding(std::string_view reason) override { calls.push_back("ending: " + std::string(reason)); }
  void noteEndingMessage(std::string_view message) override { calls.push_back("ending: " + std::string(message)); }
  void noteDropFileType(std::string_view bbsType) override { calls.push_back("drop file " + std::string(bbsType)); }
  void logSetupFailure(std::string_view message) override { calls.push_back("setup failure " + std::string(message)); }
};

class Supervision : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The driver calls this very object, which is how its notes become visible to the test, so it
    // has to live as long as the driver may use it.
    door::registerSupervision(supervision);
  }
  // The fake platform throws ProgramExit where a real program would end. A run that returns
  // normally gives -1, which no test here expects. Because it takes a plain function pointer, the
  // lambdas passed in cannot capture anything.
  static int exitCodeOf(void (*run)()) {
    try {
      run();
    } catch (const fake::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }
  FakeSupervision supervision;
};

TEST_F(Supervision, TheKeyWaitDrawsTheStatusLineAndHandsOverTheSysopsKeys) {
  fake::pressExtended(platform::scan::f10);
  fake::pressKeys({'a'});
  EXPECT_EQ(door::getKey(), 'a');
  // The key wait starts again after a sysop's key, and draws the line anew.
  EXPECT_EQ(supervision.calls, (Calls{"status line", "sysop key 68", "status line"}));
}

TEST_F(Supervision, ItsTimeLeftIsWhatEndsTheWait) {
  supervision.minutesLeft = 0;
  EXPECT_EQ(exitCodeOf([] { (void)door::getKey(); }), 0);
  // The line is drawn once before the time is found to be up, and no key needs to be pressed.
  EXPECT_EQ(supervision.calls, (Calls{"status line", "ending: Sorry, your time has expired!"}));
}

TEST_F(Supervision, ThreeIdleIntervalsEndTheWaitWithAStatusLineAtEach) {
  EXPECT_EQ(exitCodeOf([] { (void)door::getKey(); }), 0);
  // No key is queued, so the fake clock runs through all three intervals, 180'000 ms in total. The
  // four draws are one at the start and one for each interval.
  EXPECT_GE(fake::nowMs(), 180'000);
  EXPECT_EQ(supervision.calls, (Calls{"status line", "status line", "status line", "status line",
                                      "ending: Keyboard input time has expired!"}));
}

TEST_F(Supervision, TheAnsiProbesWaitRunsItsSendWaitPasses) {
  makeRemote();
  EXPECT_FALSE(door::detectAnsi());  // no answer comes
  ASSERT_FALSE(supervision.calls.empty());
  // Only the first pass carries the start flag. The last entry is an ordinary pass, so this wait
  // does not finish with "send wait ended".
  EXPECT_EQ(supervision.calls.front(), "send wait starts");
  EXPECT_EQ(supervision.calls.back(), "send wait");
}

TEST_F(Supervision, ACarrierLostIsNotedThroughIt) {
  makeRemote();
  fake::setCarrier(false);
  EXPECT_EQ(exitCodeOf([] { (void)door::getKey(); }), 0);
  const Calls& calls = supervision.calls;
  // The message is searched for anywhere in the list, so the test does not depend on what else was
  // noted around it.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ending: Loss of Carrier Detected!  Returning to BBS!"), calls.end());
}

TEST_F(Supervision, AStartUpWithoutOneIsASetupFailure) {
  // This drops the registration made in SetUp. The empty list at the end confirms that the fake
  // was no longer reached, not even for the setup failure.
  door::resetDriver();
  EXPECT_EQ(exitCodeOf([] { (void)door::driverSetup(); }), 0);
  // On standard error as UTF-8, so the BBS's log shows why.
  const std::string message =
      "\xE2\x96\xA0 ERROR: No supervision is registered with the door's driver (the status line, the sysop's keys and "
      "the time, idle and carrier checks)!";
  EXPECT_EQ(fake::stderrText(), message + "\n");
  EXPECT_TRUE(supervision.calls.empty());
}

TEST_F(Supervision, AWaitWithoutOneEndsTheProgramInsteadOfRunningUnchecked) {
  door::resetDriver();
  // Exit code 70 sets this apart from the 0 of the ordinary endings and of the failed start-up
  // above.
  EXPECT_EQ(exitCodeOf([] { (void)door::getKey(); }), 70);
  EXPECT_EQ(fake::stderrText(), "The door's driver was used with no supervision registered (start the visit first).\n");
}

}  // namespace
