// The sysop's shell, the repaint of a saved screen, and chat.
#include "door_fixture.h"

#include "driver/supervise/chat.h"
#include "driver/setup/settings.h"
#include "driver/supervise/dos_shell.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/term/input.h"
#include "driver/term/output.h"
#include "platform/keyboard.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace testing_door;
namespace fake = platform::fake;
namespace fs = std::filesystem;

class SysopTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::noteDoorStartTime();
    testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.userName = "Ann Smith"; });
    // The sysop's shell is opt-in; these tests are about what it does.
    door::putSetting(*door::findSetting("shell"), "on");
  }
  void TearDown() override { unsetenv("COMSPEC"); }
};

// Whether Alt+D starts a shell: only when the sysop said so, or for a /L
// logon typed at a shell prompt unless the sysop said no.
struct ShellGateCase {
  const char* name;
  std::vector<std::string> commandLine;
  const char* setting;  // nullptr: not given
  bool runs;
};

class ShellGate : public DoorTest, public ::testing::WithParamInterface<ShellGateCase> {};

TEST_P(ShellGate, AltDStartsAShellOnlyWhenEnabled) {
  const ShellGateCase& c = GetParam();
  fake::setCommandLine(c.commandLine);
  if (c.setting != nullptr) door::putSetting(*door::findSetting("shell"), c.setting);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.userName = "Ann Smith"; });
  door::noteDoorStartTime();
  fake::pressExtended(platform::scan::altD);
  fake::pressText("z");
  EXPECT_EQ(door::getKey(), 'z');
  EXPECT_EQ(fake::shellsRun().size(), c.runs ? 1u : 0u);
  door::handleSysopKey(platform::scan::home);  // the help page
  EXPECT_EQ(screenRow(24).substr(29, 21), c.runs ? "[ALT]+[D] Drop To DOS" : "[ALT]+[D] Shell (Off)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellGate,
    ::testing::Values(ShellGateCase{"DropFileVisitByDefault", {"door.cfg"}, nullptr, false},
                      ShellGateCase{"DropFileVisitShellOn", {"door.cfg"}, "on", true},
                      ShellGateCase{"DropFileVisitShellOff", {"door.cfg"}, "off", false},
                      ShellGateCase{"LocalLogonByDefault", {"door.cfg", "/l"}, nullptr, true},
                      ShellGateCase{"LocalLogonShellOff", {"door.cfg", "/L"}, "off", false}),
    [](const auto& c) { return std::string(c.param.name); });

// A screen image whose every cell differs: character and attribute by position.
door::ScreenImage patternedScreen() {
  door::ScreenImage image{};
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const auto at = door::videoOffset(row, column);
      image[at] = static_cast<std::uint8_t>('A' + (row + column) % 26);
      image[at + 1] = static_cast<std::uint8_t>(row < 12 ? 0x07 : 0x1E);
    }
  return image;
}

TEST_F(SysopTest, RepaintWithoutAnsiSends1838Characters) {
  makeRemote(2400, false);
  const door::ScreenImage image = patternedScreen();
  door::repaintFromSaved(image);
  const std::string wire = fake::takeLineSent();
  ASSERT_EQ(wire.size(), 1838u);
  EXPECT_EQ(wire.find('\x1b'), std::string::npos);
  EXPECT_EQ(wire[0], static_cast<char>(image[door::videoOffset(1, 1)]));
  EXPECT_EQ(wire.back(), static_cast<char>(image[door::videoOffset(23, 78)]));
}

TEST_F(SysopTest, RepaintWithAnsiSendsAColourOnlyWhenItChanges) {
  makeRemote(2400, true);
  door::repaintFromSaved(patternedScreen());
  const std::string wire = fake::takeLineSent();
  const std::string grey = door::colorSequence(0x07);
  const std::string yellowOnBlue = door::colorSequence(0x1E);
  EXPECT_EQ(wire.find(grey), 0u);
  EXPECT_EQ(wire.find(grey, 1), std::string::npos);
  EXPECT_EQ(wire.find(yellowOnBlue), grey.size() + 11 * 80);
  EXPECT_EQ(wire.size(), 1838u + grey.size() + yellowOnBlue.size());
  // The local screen was rewritten by the same stream and did not scroll.
  EXPECT_EQ(screenRow(1).substr(0, 3), "CDE");
  EXPECT_EQ(attributeAt(1, 12), 0x1E);
}

TEST_F(SysopTest, ShellRunsComspecAndPaintsBothScreensBack) {
  makeRemote(2400, true);
  setenv("COMSPEC", "/bin/qrib-test-shell", 1);
  door::setColor(12, 0);
  door::writeText("before the shell");
  const int column = platform::cursorColumn();
  fake::takeLineSent();
  const fs::path start = fs::current_path();
  bool sawNotice = false;
  fake::onShell([&] {
    sawNotice = screenRow(1).rfind("Type EXIT to return to the door.....", 0) == 0;
    fs::current_path(fs::temp_directory_path());  // the sysop wanders off
  });
  fake::pressExtended(platform::scan::altD);
  fake::pressText("x");
  EXPECT_EQ(door::getKey(), 'x');
  ASSERT_EQ(fake::shellsRun(), std::vector<std::string>{"/bin/qrib-test-shell"});
  EXPECT_TRUE(sawNotice);
  EXPECT_EQ(fs::current_path(), start);
  const std::string wire = fake::takeLineSent();
  EXPECT_NE(wire.find("Your sysop has dropped to DOS....."), std::string::npos);
  EXPECT_NE(wire.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(wire.find("before the shell"), std::string::npos);
  EXPECT_EQ(screenRow(1).substr(0, 16), "before the shell");
  EXPECT_EQ(attributeAt(1, 1), 0x0C);
  EXPECT_EQ(platform::cursorColumn(), column);
  EXPECT_EQ(platform::cursorRow(), 1);
  EXPECT_EQ(door::foregroundColor(), 12);
}

TEST_F(SysopTest, ShellFallsBackToShellThenBinSh) {
  unsetenv("COMSPEC");
  const char* saved = std::getenv("SHELL");
  const std::string savedShell = saved != nullptr ? saved : "";
  setenv("SHELL", "/bin/sysop-shell", 1);
  door::runDosShell();
  unsetenv("SHELL");
  door::runDosShell();
  if (saved != nullptr) setenv("SHELL", savedShell.c_str(), 1);
  EXPECT_EQ(fake::shellsRun(), (std::vector<std::string>{"/bin/sysop-shell", "/bin/sh"}));
}

TEST_F(SysopTest, ShellThatCannotStartIsNotReported) {
  fake::onShell(nullptr, false);
  door::writeText("still here");
  door::runDosShell();
  EXPECT_EQ(screenRow(1).substr(0, 10), "still here");
}

TEST_F(SysopTest, CallersBytesNeverActAsSysopKeys) {
  makeRemote();
  const std::string extended = std::string("\0\x20\0\x44\0\x43\0\x40\0\x47", 10);
  fake::callerSends(extended);
  for (char expected : extended) EXPECT_EQ(door::getKey(), static_cast<std::uint8_t>(expected));
  EXPECT_TRUE(fake::shellsRun().empty());
  EXPECT_EQ(door::callerRecord().minutesLeft, 60);
  door::drawStatusLine(true);  // the information page, not the help page
  EXPECT_NE(screenRow(25).find("[HOME] For Help"), std::string::npos);
  EXPECT_FALSE(door::chatActive());
}

class Chat : public SysopTest {
 protected:
  // Runs a chat opened with F10 in the middle of a wait; the wait's key comes
  // after the chat.
  void chatThen(const std::string& afterwards = "z") {
    fake::pressExtended(platform::scan::f10);
    pending = afterwards;
  }
  std::uint8_t run() {
    fake::pressText(pending);
    return door::getKey();
  }
  std::string pending;
};

TEST_F(Chat, SplitLayoutAndBothSidesTyping) {
  makeRemote(2400, true);
  door::writeText("board text");
  chatThen();
  fake::pressText("Hi caller");
  fake::callerSendsAt(fake::nowMs() + 500, "Hello sysop");
  fake::pressKeysAt(fake::nowMs() + 1000, {27});
  // The caller's bytes land after the sysop typed; Esc then ends the chat.
  const std::uint8_t key = run();
  EXPECT_EQ(key, 'z');
  EXPECT_FALSE(door::chatActive());
  const std::string wire = fake::takeLineSent();
  EXPECT_NE(wire.find("\x1b[11;33H[" + door::colorSequence(10) + " Chat Mode " + door::colorSequence(14) + "]"),
            std::string::npos);
  EXPECT_NE(wire.find(door::colorSequence(15) + "Hi caller"), std::string::npos);
  EXPECT_NE(wire.find(door::colorSequence(11) + "\x1b[12;1HHello sysop"), std::string::npos);
  // Afterwards the screen the caller had is painted back.
  EXPECT_EQ(screenRow(1).substr(0, 10), "board text");
  EXPECT_EQ(screenRow(11).substr(0, 5), "     ");
}

// Every clear the chat sends an ANSI caller homes the cursor as well: a form
// feed does not clear an xterm-like terminal, and ESC [2J alone leaves its
// cursor where it was.
TEST_F(Chat, EveryClearSentToAnAnsiCallerHomesTheCursor) {
  makeRemote(2400, true);
  door::writeText("board text");
  fake::takeLineSent();
  chatThen();
  fake::pressKeys({27});
  EXPECT_EQ(run(), 'z');
  const std::string wire = fake::takeLineSent();
  const std::string clear = "\x1b[2J\x1b[H";
  EXPECT_EQ(wire.rfind(clear + "\x1b[11;1H", 0), 0u) << "the split layout starts with a clear";
  std::size_t clears = 0, homedClears = 0;
  for (std::size_t at = wire.find("\x1b[2J"); at != std::string::npos; at = wire.find("\x1b[2J", at + 1)) ++clears;
  for (std::size_t at = wire.find(clear); at != std::string::npos; at = wire.find(clear, at + 1)) ++homedClears;
  EXPECT_EQ(clears, 2u);  // the split layout's, and the one before the repaint
  EXPECT_EQ(homedClears, clears);
  EXPECT_EQ(wire.find('\x0c'), std::string::npos);
  EXPECT_EQ(screenRow(1).substr(0, 10), "board text");
}

TEST_F(Chat, F10InsideChatDoesNothingAndAltDReturnsToChat) {
  makeRemote(2400, true);
  chatThen();
  fake::pressExtended(platform::scan::f10);
  fake::pressExtended(platform::scan::altD);
  fake::pressText("after shell");
  fake::pressKeys({27});
  EXPECT_EQ(run(), 'z');
  EXPECT_EQ(fake::shellsRun().size(), 1u);
  const std::string wire = fake::takeLineSent();
  const std::string setup = "\x1b[11;33H[";
  EXPECT_EQ(wire.find(setup), wire.rfind(setup)) << "a second chat was opened";
  EXPECT_NE(wire.find("after shell"), std::string::npos);
}

TEST_F(Chat, CallersEscIsText) {
  makeRemote(2400, true);
  chatThen();
  fake::callerSends("\x1bq");
  fake::pressKeysAt(fake::nowMs() + 100, {27});
  EXPECT_EQ(run(), 'z');
}

// Types keys into a split chat and captures the screen just before Esc: a
// shell started with Alt+D saves it first.
struct ChatScreens {
  std::vector<std::string> rows;
};

ChatScreens typeInChat(const std::string& sysopKeys, const std::string& callerBytes = "") {
  ChatScreens screens;
  fake::onShell([&] {
    for (int row = 1; row <= 25; ++row) {
      std::string text;
      for (int column = 1; column <= 80; ++column)
        text += static_cast<char>(door::superviseState().shellScreen[door::videoOffset(row, column)]);
      screens.rows.push_back(text);
    }
  });
  fake::pressExtended(platform::scan::f10);
  fake::pressText(sysopKeys);
  if (!callerBytes.empty()) fake::callerSendsAt(fake::nowMs() + 1, callerBytes);
  fake::pressKeysAt(fake::nowMs() + 2000, {0, platform::scan::altD, 27, 'z'});
  EXPECT_EQ(door::getKey(), 'z');
  return screens;
}

TEST_F(Chat, SeventyNineCharactersWithoutABlankThenOneMore) {
  makeRemote(2400, true);
  const ChatScreens s = typeInChat(std::string(79, 'a') + "b");
  EXPECT_EQ(s.rows[0], std::string(79, 'a') + " ");
  EXPECT_EQ(s.rows[1].substr(0, 2), "b ");
}

TEST_F(Chat, WordCrossingColumn80MovesToTheNextRow) {
  makeRemote(2400, true);
  // "wrapping" would take columns 74 to 81: its "n" lands on column 80.
  const std::string first(72, 'x');
  const ChatScreens s = typeInChat(first + " wrapping words");
  ASSERT_EQ(s.rows.size(), 25u);
  EXPECT_EQ(s.rows[0], first + std::string(8, ' '));
  EXPECT_EQ(s.rows[1].substr(0, 15), "wrapping words ");
}

TEST_F(Chat, BlankAtColumn79EndsTheRowUnseen) {
  makeRemote(2400, true);
  const ChatScreens s = typeInChat(std::string(78, 'q') + " next");
  EXPECT_EQ(s.rows[0], std::string(78, 'q') + "  ");
  EXPECT_EQ(s.rows[1].substr(0, 5), "next ");
}

TEST_F(Chat, EnterOnRowTenScrollsTheSysopsHalf) {
  makeRemote(2400, true);
  std::string keys;
  for (int row = 1; row <= 10; ++row) keys += "row" + std::to_string(row) + "\r";
  keys += "new";
  const ChatScreens s = typeInChat(keys);
  EXPECT_EQ(s.rows[0].substr(0, 5), "row7 ");
  EXPECT_EQ(s.rows[3].substr(0, 6), "row10 ");
  EXPECT_EQ(s.rows[4].substr(0, 4), "new ");
  EXPECT_EQ(s.rows[5], std::string(80, ' '));
  EXPECT_EQ(static_cast<std::uint8_t>(s.rows[10][0]), 205);  // the separator stays
}

TEST_F(Chat, EnterOnRow21ScrollsTheCallersHalf) {
  makeRemote(2400, true);
  std::string bytes;
  for (int row = 12; row <= 21; ++row) bytes.append("c").append(std::to_string(row)).append("\r");
  bytes += "more";
  const ChatScreens s = typeInChat("", bytes);
  EXPECT_EQ(s.rows[11].substr(0, 4), "c18 ");
  EXPECT_EQ(s.rows[14].substr(0, 4), "c21 ");
  EXPECT_EQ(s.rows[15].substr(0, 5), "more ");
}

TEST_F(Chat, CtrlLIsIgnoredInTheSplitLayout) {
  makeRemote(2400, true);
  const ChatScreens s = typeInChat("ab\x0c" "c", "\x0c");
  EXPECT_EQ(s.rows[0].substr(0, 4), "abc ");
}

TEST_F(Chat, LineChatForACallerWithoutAnsi) {
  makeRemote(2400, false);
  fake::pressExtended(platform::scan::f10);
  // detectAnsi: the caller does not answer; then both sides type.
  fake::pressKeysAt(4'000, {'h', 'i', 13});
  fake::callerSendsAt(4'500, "yo\r");
  fake::pressKeysAt(5'000, {27, 'z'});
  EXPECT_EQ(door::getKey(), 'z');
  const std::string wire = fake::takeLineSent();
  const std::size_t entered = wire.find("Chat mode entered..........\r\n\r\n");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(wire.find("hi\r\n\r\nyo\r\n\r\n", entered), std::string::npos);
  EXPECT_NE(wire.find("\r\nChat mode ended..........\r\n"), std::string::npos);
  EXPECT_EQ(wire.find('\x1b', entered), std::string::npos);  // no colour, no cursor moves
}

// A caller's Enter sent as CR LF or CR NUL starts one new row, and a DEL
// erases as Backspace does, in both layouts.
TEST_F(Chat, CallersEnterAndDeleteInTheSplitLayout) {
  makeRemote(2400, true);
  const ChatScreens s = typeInChat("", std::string("ab\x7f" "c\r\nd\r\0e", 10));
  EXPECT_EQ(s.rows[11].substr(0, 3), "ac ");
  EXPECT_EQ(s.rows[12].substr(0, 2), "d ");
  EXPECT_EQ(s.rows[13].substr(0, 2), "e ");
  EXPECT_EQ(s.rows[14], std::string(80, ' '));
  // The caller's terminal gets the erase a Backspace gets, not the DEL.
  const std::string wire = fake::takeLineSent();
  EXPECT_NE(wire.find("ab\b \bc"), std::string::npos);
  EXPECT_EQ(wire.find('\x7f'), std::string::npos);
}

TEST_F(Chat, CallersEnterAndDeleteInTheLineChat) {
  makeRemote(2400, false);
  fake::pressExtended(platform::scan::f10);
  fake::callerSendsAt(4'500, std::string("yo\x7fu\r\nok\r\0", 10));
  fake::pressKeysAt(5'000, {27, 'z'});
  EXPECT_EQ(door::getKey(), 'z');
  const std::string wire = fake::takeLineSent();
  const std::size_t entered = wire.find("Chat mode entered..........\r\n\r\n");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(wire.find("yo\bu\r\n\r\nok\r\n\r\n\r\nChat mode ended", entered), std::string::npos)
      << wire.substr(entered);
}

TEST_F(Chat, LineChatEndsTheDoorSilentlyWhenTheCarrierGoes) {
  makeRemote(2400, false);
  fake::onShell([] { fake::setCarrier(false); });  // the caller hangs up meanwhile
  fake::pressExtended(platform::scan::f10);
  fake::pressKeysAt(4'000, {0, platform::scan::altD});
  try {
    door::getKey();
    ADD_FAILURE() << "the chat did not end";
  } catch (const fake::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  const std::string wire = fake::takeLineSent();
  EXPECT_EQ(wire.find("Chat mode ended"), std::string::npos);
}

TEST(WrapWord, Rules) {
  testing_door::resetDoor();
  EXPECT_EQ(door::wrapWord("one two", ' '), "");
  EXPECT_EQ(door::wrapWord(std::string(79, 'a'), 'b'), "b");
  EXPECT_EQ(door::wrapWord("hello there", 'x'), "therex");
}

}  // namespace
