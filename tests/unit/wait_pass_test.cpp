// What the door does while the caller's line holds its output back: the
// line's wait hook, played once at the wait's start and then every second of
// a stall that never ends by itself, against the fake clock and keys.
#include "door_fixture.h"

#include "driver/supervise/wait_pass.h"
#include "platform/keyboard.h"

namespace {

using namespace testing_door;
namespace fake = platform::fake;

class WaitPass : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    fake::setTimeOfDay(10, 0, 0);
    door::noteDoorStartTime();
    testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 30; });
    makeRemote();
  }

  // The stall: the hook at its start and after every second, until the
  // door ends (its exit code) or the seconds are over (-1).
  static int stallFor(int seconds) {
    try {
      door::waitPass(true, true);
      for (int second = 1; second <= seconds; ++second) {
        fake::advanceMs(1000);
        fake::deliverHeldBack();  // the caller's bytes that are due
        door::waitPass(false, true);
      }
    } catch (const fake::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(WaitPass, TheCallersTimeRunningOutEndsTheDoor) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 2; });
  EXPECT_EQ(stallFor(600), 0);
  EXPECT_GE(fake::nowMs(), 120'000);
  EXPECT_LE(fake::nowMs(), 122'000 + 1000);  // and the ending's pause
  EXPECT_EQ(screenRow(22), "Sorry, your time has expired!" + std::string(51, ' '));
}

TEST_F(WaitPass, ThreeIdleMinutesEndTheDoor) {
  EXPECT_EQ(stallFor(600), 0);
  EXPECT_GE(fake::nowMs(), 180'000);
  EXPECT_LE(fake::nowMs(), 184'000 + 1000);
  EXPECT_EQ(screenRow(22), "Keyboard input time has expired!" + std::string(48, ' '));
}

TEST_F(WaitPass, AByteFromTheCallerStartsTheIdleCountAgain) {
  fake::callerSendsAt(150'000, "a");
  EXPECT_EQ(stallFor(600), 0);
  EXPECT_GE(fake::nowMs(), 150'000 + 180'000);
  EXPECT_EQ(screenRow(22), "Keyboard input time has expired!" + std::string(48, ' '));
}

TEST_F(WaitPass, XoffAndXonAloneDoNot) {
  fake::callerSendsAt(100'000, "\x13\x11\x13");
  EXPECT_EQ(stallFor(600), 0);
  EXPECT_LE(fake::nowMs(), 184'000 + 1000);
}

TEST_F(WaitPass, SysopKeysActAndTypedTextWaitsForTheNextKeyWait) {
  fake::pressText("y");
  fake::pressExtended(platform::scan::f7);
  EXPECT_EQ(stallFor(1), -1);
  EXPECT_EQ(door::callerRecord().minutesLeft, 35);
  ASSERT_EQ(fake::keysPending(), 1u);
  EXPECT_EQ(platform::readKey(), 'y');

  fake::pressKeysAt(fake::nowMs() + 5000, {'n'});
  fake::pressKeysAt(fake::nowMs() + 5000, {0, platform::scan::f9});
  fake::takeLineSent();
  EXPECT_EQ(stallFor(10), 0);  // F9, from behind a typed key
  EXPECT_EQ(fake::takeLineSent(), "");
  EXPECT_EQ(fake::keysPending(), 1u);
}

TEST_F(WaitPass, AHandledSysopKeyStartsTheIdleCountAgain) {
  fake::pressKeysAt(100'000, {0, platform::scan::home});
  EXPECT_EQ(stallFor(600), 0);
  EXPECT_GE(fake::nowMs(), 100'000 + 180'000);
}

// Chat (and the shell) write to the caller and wait for keys: asked for
// while sending waits, they start once that wait is over, not inside it.
TEST_F(WaitPass, ChatAskedForWhileSendingWaitsStartsOnceTheWaitIsOver) {
  const auto chatShown = [](const std::string& sent) {
    return sent.find("Chat Mode") != std::string::npos || sent.find("Chat mode") != std::string::npos;
  };
  fake::pressExtended(platform::scan::f10);
  fake::takeLineSent();
  EXPECT_EQ(stallFor(3), -1);
  EXPECT_FALSE(chatShown(fake::takeLineSent()));
  fake::pressText("\x1b");  // the sysop leaves the chat at once
  door::sendWaitEnded();
  EXPECT_TRUE(chatShown(fake::takeLineSent()));
  door::sendWaitEnded();  // nothing is left to start
  EXPECT_FALSE(chatShown(fake::takeLineSent()));
}

}  // namespace
