// Key and line input against scripted keys, a caller's scripted bytes and a
// clock the tests move.
#include "door_fixture.h"

#include "driver/term/input.h"
#include "driver/term/output.h"
#include "platform/keyboard.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testing_door;
namespace fake = platform::fake;

int exitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const fake::ProgramExit& e) {
    return e.code;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

class KeyInput : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    fake::setTimeOfDay(10, 0, 0);
    door::noteDoorStartTime();
  }
};

TEST_F(KeyInput, LocalKeyIsReturnedWithoutEcho) {
  fake::pressText("y");
  EXPECT_EQ(door::getKey(), 'y');
  EXPECT_EQ(screenRow(1), std::string(80, ' '));
}

TEST_F(KeyInput, WaitingKeyWinsEvenWhenTimeIsUsedUp) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 0; });
  fake::pressText("k");
  EXPECT_EQ(door::getKey(), 'k');
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  EXPECT_EQ(screenRow(22), "Sorry, your time has expired!" + std::string(51, ' '));
}

TEST_F(KeyInput, InactivityEndsAfterThreeIdleIntervals) {
  makeRemote();
  fake::takeLineSent();
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  // Each interval ends when more than 60 whole seconds have passed.
  EXPECT_GE(fake::nowMs(), 183'000 - 1000);
  EXPECT_LE(fake::nowMs(), 183'000 + 1000 + 1000);  // plus the 1000 ms pause
  const std::string wire = fake::takeLineSent();
  EXPECT_EQ(wire, "\x1b[23;1H\x1b[0;1;33;40m\x1b[0;37;40m\r\n\x1b[0;1;33;40m"
                  "Keyboard input time has expired!\x1b[0;37;40m\r\n\x1b[0;1;33;40m");
  ASSERT_FALSE(fake::pauses().empty());
  EXPECT_EQ(fake::pauses().back(), 1000);
}

TEST_F(KeyInput, WaitBlocksUntilInputOrTheNextCheck) {
  fake::pressKeysAt(10'000, {'x'});
  EXPECT_EQ(door::getKey(), 'x');
  EXPECT_EQ(fake::nowMs(), 10'000);  // seen as soon as it arrived
  // One wait, ended by the key; nothing was due before it.
  ASSERT_EQ(fake::waits().size(), 1u);
  EXPECT_EQ(fake::waits().front(), 61'000);
}

// A door nobody types at wakes only when a check falls due, and each ending
// comes in the very second its rule names.
struct IdleCase {
  const char* name;
  int startMs;  // into the second at which the wait begins
  int minutesLeft;
  std::vector<int> waits;
  std::int64_t endsAtMs;  // before the ending's pause
  const char* message;
};

class IdleWait : public KeyInput, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleWait, WakesOnlyWhenDueAndEndsOnTime) {
  const IdleCase& c = GetParam();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.minutesLeft = static_cast<std::int16_t>(c.minutesLeft);
  });
  fake::advanceMs(c.startMs);
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  EXPECT_EQ(fake::waits(), c.waits);
  EXPECT_EQ(fake::nowMs(), c.endsAtMs + 1000);
  ASSERT_EQ(fake::pauses(), std::vector<int>{1000});
  std::string screen;
  for (int row = 1; row <= 23; ++row) screen += screenRow(row);
  EXPECT_NE(screen.find(c.message), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, IdleWait,
    ::testing::Values(
        // Each idle interval ends when more than 60 whole seconds have passed.
        IdleCase{"InactivityOnTheSecond", 0, 600, {61'000, 61'000, 61'000}, 183'000, "Keyboard input time has expired!"},
        IdleCase{"InactivityFromMidSecond", 400, 600, {60'600, 61'000, 61'000}, 183'000, "Keyboard input time has expired!"},
        // Two minutes left: the idle interval at 61 s redraws, then the time
        // runs out at 120 s of time on.
        IdleCase{"TimeLimit", 400, 2, {60'600, 59'000}, 120'000, "Sorry, your time has expired!"},
        IdleCase{"TimeLimitInTheFirstInterval", 0, 1, {60'000}, 60'000, "Sorry, your time has expired!"}),
    [](const ::testing::TestParamInfo<IdleCase>& row) { return std::string(row.param.name); });

TEST_F(KeyInput, CarrierLossEndsWithoutPause) {
  makeRemote(2400, false);
  fake::setCarrier(false);
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  EXPECT_EQ(fake::takeLineSent(), "\r\nLoss of Carrier Detected!  Returning to BBS!\r\n");
  EXPECT_TRUE(fake::pauses().empty());
}

TEST_F(KeyInput, CarrierIsTestedOnlyAtTheStartOfAWait) {
  makeRemote();
  fake::callerSends("NO CARRIER");
  fake::setCarrier(false);
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);  // the carrier test comes first
}

TEST_F(KeyInput, HangUpDuringAWaitEndsItAtOnce) {
  makeRemote(2400, false);
  fake::takeLineSent();
  fake::hangUpAt(30'000);  // no hang-up text: the line just reports it
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  EXPECT_GE(fake::nowMs(), 30'000);
  EXPECT_LE(fake::nowMs(), 31'000);
  EXPECT_EQ(screenRow(2).substr(0, 44), "Loss of Carrier Detected!  Returning to BBS!");
}

TEST_F(KeyInput, HangUpTextIsReturnedThenTheNextWaitEnds) {
  makeRemote();
  fake::callerSends("x");
  EXPECT_EQ(door::getKey(), 'x');
  fake::setCarrier(false);
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
}

TEST_F(KeyInput, LocalKeyBeforeCallersByteAndBytesUnchanged) {
  makeRemote();
  fake::callerSends(std::string("\0\n\xff", 3));
  fake::pressText("L");
  EXPECT_EQ(door::getKey(), 'L');
  EXPECT_EQ(door::getKey(), 0x00);
  EXPECT_EQ(door::getKey(), '\n');
  EXPECT_EQ(door::getKey(), 0xFF);
}

TEST_F(KeyInput, CallersByteArrivingLaterWakesTheWait) {
  makeRemote();
  fake::callerSendsAt(4'500, "z");
  EXPECT_EQ(door::getKey(), 'z');
  EXPECT_EQ(fake::nowMs(), 4'500);
}

TEST_F(KeyInput, UnlistedExtendedKeyRestartsTheWait) {
  // An arrow key after 150 s restarts the idle count: the door then ends
  // three intervals later, not at about 183 s.
  fake::pressKeysAt(150'000, {0, platform::scan::up});
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  EXPECT_GE(fake::nowMs(), 150'000 + 180'000);
}

TEST_F(KeyInput, F6BelowOneMinuteEndsTheNextPass) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 3; });
  fake::pressExtended(platform::scan::f6);
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  EXPECT_EQ(door::callerRecord().minutesLeft, -2);
  EXPECT_EQ(screenRow(22), "Sorry, your time has expired!" + std::string(51, ' '));
  EXPECT_LT(fake::nowMs(), 2'000);
}

TEST_F(KeyInput, F7AndHomeAndF9) {
  fake::pressExtended(platform::scan::f7);
  fake::pressExtended(platform::scan::home);
  fake::pressText("a");
  EXPECT_EQ(door::getKey(), 'a');
  EXPECT_EQ(door::callerRecord().minutesLeft, 65);
  EXPECT_EQ(screenRow(24).substr(1, 19), "[F6] Take 5 Minutes");
  fake::pressExtended(platform::scan::f9);
  EXPECT_EQ(exitCodeOf([] { door::getKey(); }), 0);
  EXPECT_EQ(screenRow(23), std::string(80, ' '));  // no message
}

// A drop file may give the most minutes the record holds; five more stay
// there instead of turning the caller's time negative.
TEST_F(KeyInput, F7AtTheMostMinutesStaysThere) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 32765; });
  fake::pressExtended(platform::scan::f7);
  fake::pressText("a");
  EXPECT_EQ(door::getKey(), 'a');
  EXPECT_EQ(door::callerRecord().minutesLeft, 32767);
}

TEST_F(KeyInput, IdleIntervalAcrossMidnight) {
  fake::setTimeOfDay(23, 59, 30);
  door::noteDoorStartTime();
  fake::pressKeysAt(100'000, {'m'});  // 00:01:10
  EXPECT_EQ(door::getKey(), 'm');
  // One interval passed midnight without ending the door or the wait.
  EXPECT_EQ(fake::nowMs(), 100'000);
}

TEST_F(KeyInput, StatusLineRedrawnOnceAMinute) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 30; });
  fake::pressKeysAt(125'000, {'q'});
  door::getKey();
  EXPECT_EQ(screenRow(25).substr(65, 14), "Time Left : 28");
}

using LineInput = KeyInput;

TEST_F(LineInput, EchoBackspaceAndEnter) {
  makeRemote(2400, false);
  fake::pressText("ab\bc\r");
  std::string result = "unchanged";
  door::readLine(result, 79);
  EXPECT_EQ(result, "ac");
  EXPECT_EQ(fake::takeLineSent(), "ab\b \bc\r\n");
  EXPECT_EQ(screenRow(1).substr(0, 3), "ac ");
  EXPECT_EQ(platform::cursorRow(), 2);
}

TEST_F(LineInput, BackspaceOnEmptyLineWritesNothing) {
  makeRemote(2400, false);
  fake::pressText("\b\b\r");
  std::string result = "x";
  door::readLine(result, 10);
  EXPECT_EQ(result, "");
  EXPECT_EQ(fake::takeLineSent(), "\r\n");
}

struct LimitCase {
  const char* name;
  int maxLength;
  std::size_t typed;
  std::size_t kept;
};

class LineLimits : public KeyInput, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LineLimits, ExtraCharactersAreDroppedWithoutEcho) {
  makeRemote(2400, false);
  fake::pressText(std::string(GetParam().typed, 'x') + "\r");
  std::string result;
  door::readLine(result, GetParam().maxLength);
  EXPECT_EQ(result.size(), GetParam().kept);
  EXPECT_EQ(fake::takeLineSent(), std::string(GetParam().kept, 'x') + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Limits, LineLimits,
                         ::testing::Values(LimitCase{"OneOverTheLimit", 79, 80, 79}, LimitCase{"ExactlyTheLimit", 79, 79, 79},
                                           LimitCase{"ZeroMeansEighty", 0, 90, 80},
                                           LimitCase{"NegativeMeansEighty", -5, 90, 80},
                                           LimitCase{"OneCharacter", 1, 3, 1},
                                           LimitCase{"LongestLine", 255, 300, 255},
                                           LimitCase{"AboveLongestLineIsCut", 1000, 300, 255}),
                         [](const auto& p) { return std::string(p.param.name); });

// A control byte the line cannot hold is neither kept nor echoed: the caller
// sees what the line holds.
TEST_F(LineInput, ControlBytesAreDroppedUnseen) {
  makeRemote(2400, false);
  fake::callerSends(std::string("a\n\t\a\0\x1a\x01" "b\x1f", 9) + "\r");
  std::string result;
  door::readLine(result, 79);
  EXPECT_EQ(result, "ab");
  EXPECT_EQ(fake::takeLineSent(), "ab\r\n");
}

TEST_F(LineInput, ResultUntouchedWhenTheDoorEndsMidLine) {
  makeRemote();
  fake::callerSends("half");
  std::string result = "before";
  EXPECT_EQ(exitCodeOf([&] { door::readLine(result, 79); }), 0);
  EXPECT_EQ(result, "before");
}

// A client's Enter is CR, CR LF or CR NUL; only the CR is a key, whatever
// way the bytes arrive. The keys the door reads, each as a number.
struct EnterCase {
  const char* name;
  std::string sent;        // the caller's bytes, in order
  std::vector<int> keys;   // what getKey returns for them
  bool splitAfterCr;       // the rest arrives a second after the first CR
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class CallersEnter : public KeyInput, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(CallersEnter, TheByteAfterCrBelongsToIt) {
  makeRemote();
  const EnterCase& c = GetParam();
  const std::size_t cr = c.sent.find('\r');
  if (c.splitAfterCr && cr != std::string::npos) {
    fake::callerSends(c.sent.substr(0, cr + 1));
    fake::callerSendsAt(1'000, c.sent.substr(cr + 1));
  } else {
    fake::callerSends(c.sent);
  }
  // A last key of the caller's shows that nothing is left over.
  fake::callerSendsAt(2'000, ".");
  std::vector<int> keys;
  for (std::size_t i = 0; i <= c.keys.size(); ++i) keys.push_back(door::getKey());
  std::vector<int> expected = c.keys;
  expected.push_back('.');
  EXPECT_EQ(keys, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CallersEnter,
    ::testing::Values(EnterCase{"CrLf", "a\r\nb", {'a', 13, 'b'}, false},
                      EnterCase{"CrNul", std::string("a\r\0b", 4), {'a', 13, 'b'}, false},
                      EnterCase{"CrAlone", "a\rb", {'a', 13, 'b'}, false},
                      EnterCase{"LfArrivingLater", "a\r\nb", {'a', 13, 'b'}, true},
                      EnterCase{"NulArrivingLater", std::string("\r\0n", 3), {13, 'n'}, true},
                      EnterCase{"TwoEnters", "\r\n\r\n", {13, 13}, false},
                      EnterCase{"CrCrLf", "\r\r\n", {13, 13}, false},
                      EnterCase{"SecondLfIsAKey", "\r\n\n", {13, 10}, false},
                      EnterCase{"LfCrStaysTwoKeys", "\n\r", {10, 13}, false},
                      EnterCase{"NulAfterLfIsAKey", std::string("\r\n\0", 3), {13, 0}, false},
                      EnterCase{"LoneLfAndNulAreKeys", std::string("x\n\0", 3), {'x', 10, 0}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(KeyInput, SysopsLineFeedAfterEnterIsAKey) {
  makeRemote();
  fake::pressText("\r\n");
  EXPECT_EQ(door::getKey(), 13);
  EXPECT_EQ(door::getKey(), 10);
}

TEST_F(KeyInput, SysopsKeyBetweenTheCallersCrAndLfLeavesTheEnterWhole) {
  makeRemote();
  fake::callerSends("\r");
  EXPECT_EQ(door::getKey(), 13);
  fake::pressText("s");
  fake::callerSendsAt(500, "\nk");
  EXPECT_EQ(door::getKey(), 's');
  EXPECT_EQ(door::getKey(), 'k');
}

TEST_F(LineInput, CrLfEndsOneLineAndTheNextStartsClean) {
  makeRemote(2400, false);
  fake::callerSends(std::string("one\r\ntwo\r\0", 10));
  std::string first, second;
  door::readLine(first, 79);
  door::readLine(second, 79);
  EXPECT_EQ(first, "one");
  EXPECT_EQ(second, "two");
  EXPECT_EQ(fake::takeLineSent(), "one\r\ntwo\r\n");
}

// DEL is what most clients send for Backspace: it erases the same way, with
// the same echo, so the caller's screen, the sysop's and the line agree.
TEST_F(LineInput, DeleteErasesLikeBackspace) {
  makeRemote(2400, false);
  fake::callerSends("typo herX\x7f" "e\r");
  std::string result;
  door::readLine(result, 79);
  EXPECT_EQ(result, "typo here");
  EXPECT_EQ(fake::takeLineSent(), "typo herX\b \be\r\n");
  EXPECT_EQ(screenRow(1).substr(0, 10), "typo here ");
}

TEST_F(LineInput, DeleteOnAnEmptyLineWritesNothing) {
  makeRemote(2400, false);
  fake::callerSends("\x7f\x7f" "ab\x7f\x7f\x7f" "c\r");
  std::string result;
  door::readLine(result, 79);
  EXPECT_EQ(result, "c");
  EXPECT_EQ(fake::takeLineSent(), "ab\b \b\b \bc\r\n");
}

// Backspace and DEL mixed, as a caller corrects: the caller's screen (the
// line's bytes through a terminal) shows what the line holds.
TEST_F(LineInput, CorrectionsLeaveTheScreenAsTheLine) {
  makeRemote(2400, false);
  fake::callerSends("abcdxyz\x7f\b\x7f" "e\bf\r");
  std::string result;
  door::readLine(result, 79);
  EXPECT_EQ(result, "abcdf");
  EXPECT_EQ(screenRow(1).substr(0, 10), "abcdf     ");
}

// What the caller's terminal sends inside a line, and what the line keeps.
// later: bytes that arrive a given time after the first ones.
struct SequenceCase {
  const char* name;
  std::string sent;
  std::string kept;
  int laterMs = 0;
  std::string later;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class LineSequences : public KeyInput, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(LineSequences, AreDroppedWholeAndUnseen) {
  makeRemote(2400, false);
  const SequenceCase& c = GetParam();
  fake::callerSends(c.sent);
  if (!c.later.empty()) fake::callerSendsAt(c.laterMs, c.later);
  fake::callerSendsAt(5'000, "\r");
  std::string result;
  door::readLine(result, 79);
  EXPECT_EQ(result, c.kept);
  EXPECT_EQ(fake::takeLineSent(), c.kept + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineSequences,
    ::testing::Values(SequenceCase{"ArrowKeys", "a\x1b[Ab\x1b[D\x1b[B\x1b[Cc", "abc", 0, {}},
                      SequenceCase{"Ss3FunctionKeys", "a\x1bOPb\x1bOQ\x1bOAc", "abc", 0, {}},
                      SequenceCase{"CsiWithParameters", "a\x1b[11~\x1b[1;5C\x1b[200~b", "ab", 0, {}},
                      SequenceCase{"LateCursorReport", "a\x1b[24;80Rb", "ab", 0, {}},
                      SequenceCase{"LoneEscThenAKeyAtOnce", "a\x1b" "b", "ab", 0, {}},
                      SequenceCase{"LoneEscThenAKeyLater", "a\x1b", "ab", 2'000, "b"},
                      SequenceCase{"LoneEscAtTheEnd", "ab\x1b", "ab", 0, {}},
                      SequenceCase{"TwoEscs", "a\x1b\x1b[Ab", "ab", 0, {}},
                      SequenceCase{"SplitAcrossReads", "a\x1b[", "ab", 30, "1;2Rb"},
                      SequenceCase{"Ss3SplitAcrossReads", "a\x1bO", "ab", 30, "Pb"},
                      // A sequence cut short by a control: the control is read afresh.
                      SequenceCase{"CutShortByEnter", "a\x1b[1\r", "a", 0, {}},
                      SequenceCase{"CutShortByHighByte", "a\x1b[\x82" "b", "a\x82" "b", 0, {}},
                      // Its rest after a pause is typing, not part of it.
                      SequenceCase{"RestAfterAPauseIsText", "a\x1b", "a[Ab", 1'000, "[Ab"},
                      SequenceCase{"OverlongParameters", "a\x1b[" + std::string(40, '1') + "b", "a" + std::string(9, '1') + "b", 0, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// At a prompt only the late answer to the probe is dropped; any other key,
// Esc and the bytes of a cursor key included, is the caller's as sent.
TEST_F(KeyInput, LateCursorReportIsNeverAKey) {
  makeRemote();
  fake::callerSends("\x1b[12;40R");
  fake::callerSendsAt(1'000, "\x1b[3R" "y");
  fake::callerSendsAt(2'000, "\x1b[A");
  fake::callerSendsAt(3'000, "\x1b");
  fake::callerSendsAt(4'000, "n");
  std::vector<int> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(door::getKey());
  EXPECT_EQ(keys, (std::vector<int>{'y', 27, '[', 'A', 27, 'n'}));
}

// The split chat's caller gets no escape sequences either (the sysop's own
// keys come decoded).
TEST_F(KeyInput, CallersTextKeyDropsASequence) {
  makeRemote();
  fake::callerSends("\x1b[Dk");
  std::uint8_t key = 0;
  ASSERT_TRUE(door::callerKeyWaiting());
  EXPECT_FALSE(door::takeCallerTextKey(key));
  ASSERT_TRUE(door::callerKeyWaiting());
  EXPECT_TRUE(door::takeCallerTextKey(key));
  EXPECT_EQ(key, 'k');
  EXPECT_FALSE(door::callerKeyWaiting());
}

}  // namespace
