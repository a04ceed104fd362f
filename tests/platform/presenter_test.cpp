// The ncurses presenter and the keyboard on a real pseudo-terminal: each test
// runs the platform in a forked child whose terminal is read back through
// libvterm. Children report on standard error (a pipe of its own) or through
// the screen; parent and child step together by keys and text, never by time.
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "platform/linux/linux.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using qrib_test::pcColour;
using qrib_test::PtySession;
using qrib_test::SessionOptions;
using qrib_test::TermCell;

constexpr int timeoutMs = 5000;

// ---- in the child

void report(std::string_view text) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

void put(int column, int row, std::string_view text, std::uint8_t attribute = 0x07) {
  std::uint8_t* cell = platform::videoMemory() + ((row - 1) * platform::screenColumns + (column - 1)) * 2;
  for (char c : text) {
    *cell++ = static_cast<std::uint8_t>(c);
    *cell++ = attribute;
  }
}

// Waits, as the driver does, until the sysop types this key.
void waitForKey(std::uint8_t wanted) {
  for (;;) {
    while (platform::keyPressed())
      if (platform::readKey() == wanted) return;
    platform::waitForInput(1000);
  }
}

// Reports every key code in hex as the driver's loops read them, up to 'z'.
int reportKeysUntilZ() {
  for (;;) {
    if (!platform::keyPressed()) {
      platform::waitForInput(1000);
      continue;
    }
    const std::uint8_t key = platform::readKey();
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", key);
    report(hex);
    if (key == 'z') platform::exitProgram(0);
  }
}

void start() {
  platform::resetConsole();
  platform::startPresenter();
}

// Ends as the door does, through the exit path, which gives the terminal back.
int finish() { platform::exitProgram(0); }

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// ---- in the parent

SessionOptions terminal(const std::string& term = "xterm-256color") {
  SessionOptions options;
  options.term = term;
  options.stderrToPipe = true;
  return options;
}

void expectRestored(PtySession& child) {
  const termios now = child.terminalModes();
  EXPECT_TRUE(sameModes(now, child.initialTerminalModes()));
  EXPECT_NE(now.c_lflag & ICANON, 0u);
}

std::string utf8(char32_t ch) {
  std::string text;
  platform::appendUtf8(text, ch);
  return text;
}

// The terminal colour a PC colour shows as.
int terminalColour(int pc) {
  constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[pc & 7] + (pc & 8);
}

// ---- colours and attributes, on terminals of 16, 8 and no colours

struct ColourCase {
  const char* name;
  const char* term;
  int colours;  // 16, 8 or 0
  bool blink;   // the terminal can blink
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class Colours : public ::testing::TestWithParam<ColourCase> {};

// Every attribute 0 to 255 on one cell each, from the top left.
int drawEveryAttribute() {
  start();
  for (int attribute = 0; attribute < 256; ++attribute)
    put(attribute % 80 + 1, attribute / 80 + 1, "A", static_cast<std::uint8_t>(attribute));
  put(1, 10, "done");
  platform::presentScreen();
  waitForKey('q');
  return finish();
}

TEST_P(Colours, EveryAttributeShowsAsItsColours) {
  const ColourCase& c = GetParam();
  PtySession child(terminal(c.term), drawEveryAttribute);
  ASSERT_TRUE(child.waitForText(10, "done", timeoutMs)) << child.screen().text();
  for (int attribute = 0; attribute < 256; ++attribute) {
    SCOPED_TRACE("attribute " + std::to_string(attribute));
    const TermCell cell = child.screen().cell(attribute % 80 + 1, attribute / 80 + 1);
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    EXPECT_EQ(cell.blink, c.blink && (attribute & 0x80) != 0);
    if (c.colours == 16) {
      EXPECT_EQ(cell.text, "A");
      EXPECT_EQ(pcColour(cell.foreground), foreground);
      EXPECT_EQ(pcColour(cell.background), background);
      EXPECT_FALSE(cell.bold);
    } else if (c.colours == 8) {
      EXPECT_EQ(cell.text, "A");
      // Light grey on black may be the terminal's own default colours.
      if (foreground == 7 && background == 0 && cell.foreground == -1) continue;
      EXPECT_EQ(cell.foreground, terminalColour(foreground & 7));
      EXPECT_EQ(cell.background, terminalColour(background));
      EXPECT_EQ(cell.bold, (foreground & 8) != 0);
    } else {
      EXPECT_EQ(cell.text, foreground == 0 && background == 0 ? " " : "A");
      EXPECT_EQ(cell.foreground, -1);
      EXPECT_EQ(cell.background, -1);
      EXPECT_EQ(cell.reverse, background != 0);
      EXPECT_EQ(cell.bold, (foreground & 8) != 0);
      EXPECT_EQ(cell.underline, (attribute & 0x77) == 0x01);
    }
  }
  child.send("q");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

const ColourCase colourCases[] = {
    {"SixteenColours", "xterm-256color", 16, true},
    {"EightColoursAndBold", "xterm", 8, true},
    {"Monochrome", "xterm-mono", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Presenter, Colours, ::testing::ValuesIn(colourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& row) { return row.param.name; });

// ---- the text mode the door finds at start

int reportTextModes() {
  const int before = platform::textModeAtStart();
  start();
  const std::string modes = std::to_string(before) + " " + std::to_string(platform::textModeAtStart());
  report(modes);
  return finish();
}

TEST(Presenter, TextModeIsSevenOnlyOnAMonochromeTerminal) {
  for (const auto& [term, modes] : {std::pair{"xterm-256color", "3 3"}, {"xterm", "3 3"}, {"xterm-mono", "7 7"}, {"vt100", "7 7"}}) {
    PtySession child(terminal(term), reportTextModes);
    EXPECT_EQ(child.waitForExit(timeoutMs), 0);
    EXPECT_EQ(child.errorOutput(), modes) << term;
  }
}

TEST(Presenter, ATerminalThatCannotPlaceTheCursorStaysHeadless) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    PtySession child(terminal(term), [] {
      start();
      report(platform::hasSysopTerminal() ? "terminal" : "none");
      return finish();
    });
    EXPECT_EQ(child.waitForExit(timeoutMs), 0);
    EXPECT_NE(child.errorOutput().find("no local screen"), std::string::npos) << term;
    EXPECT_NE(child.errorOutput().find("none"), std::string::npos) << term;
    expectRestored(child);
  }
}

// ---- glyphs

int drawEveryByte() {
  start();
  for (int byte = 0; byte < 256; ++byte)
    put(byte % 64 + 1, byte / 64 + 1, std::string(1, static_cast<char>(byte)));
  put(1, 10, "done");
  platform::presentScreen();
  waitForKey('q');
  return finish();
}

TEST(Presenter, EveryByteShowsAsItsCodePage437Glyph) {
  PtySession child(terminal(), drawEveryByte);
  ASSERT_TRUE(child.waitForText(10, "done", timeoutMs)) << child.screen().text();
  for (int byte = 0; byte < 256; ++byte) {
    const TermCell cell = child.screen().cell(byte % 64 + 1, byte / 64 + 1);
    EXPECT_EQ(cell.text, utf8(platform::cp437Glyph(static_cast<std::uint8_t>(byte)))) << "byte " << byte;
  }
  // Control bytes in cells are pictures, never sent as controls: no bell.
  EXPECT_EQ(child.output().find('\a'), std::string::npos);
  EXPECT_EQ(child.output().find('\x7f'), std::string::npos);
  child.send("q");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

// ---- the cursor

int moveTheCursor() {
  start();
  platform::setWindow(11, 5, 40, 20);
  platform::moveTo(3, 2);
  platform::presentScreen();
  waitForKey('1');
  platform::setCursorShape(platform::hiddenCursorShape);
  platform::presentScreen();
  waitForKey('2');
  platform::setCursorShape(platform::normalCursorShape);
  platform::moveTo(30, 16);
  platform::presentScreen();
  waitForKey('3');
  return finish();
}

TEST(Presenter, TheCursorIsWhereTheConsolesIsAndHidesWithShape2000h) {
  PtySession child(terminal(), moveTheCursor);
  qrib_test::TermScreen& screen = child.screen();
  const auto at = [&](int column, int row, bool visible) {
    return child.waitUntil(
        [&] { return screen.cursorColumn() == column && screen.cursorRow() == row && screen.cursorVisible() == visible; },
        timeoutMs);
  };
  EXPECT_TRUE(at(13, 6, true));  // window origin (11, 5) plus (3, 2)
  child.send("1");
  EXPECT_TRUE(child.waitUntil([&] { return !screen.cursorVisible(); }, timeoutMs));
  child.send("2");
  EXPECT_TRUE(at(40, 20, true));  // the window's bottom right
  child.send("3");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

// ---- updates

int redrawOnlyChanges() {
  start();
  for (int row = 1; row <= 25; ++row) put(1, row, std::string(80, static_cast<char>('a' + row % 26)));
  put(1, 1, "ready");
  platform::presentScreen();
  waitForKey('1');
  platform::presentScreen();
  platform::presentScreen();
  put(40, 12, "Z");
  platform::presentScreen();
  waitForKey('2');
  return finish();
}

TEST(Presenter, AnUnchangedScreenCostsNoOutput) {
  PtySession child(terminal(), redrawOnlyChanges);
  ASSERT_TRUE(child.waitForText(1, "ready", timeoutMs));
  ASSERT_TRUE(child.waitForText(25, std::string(80, 'z'), timeoutMs));
  while (child.pump(50)) {
  }
  const std::size_t before = child.output().size();
  child.send("1");
  ASSERT_TRUE(child.waitUntil([&] { return child.screen().cell(40, 12).text == "Z"; }, timeoutMs));
  // One cell and a cursor move, not a screen.
  EXPECT_LT(child.output().size() - before, 100u) << child.output().substr(before);
  child.send("2");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

// Input that is already there when a wait begins (here: the line's receive
// side has just stored a byte) is taken before the screen is drawn, so the
// caller's echo never waits behind a draw; the draw follows at the next wait
// that finds nothing to take.
int inputBeforeTheDraw() {
  start();
  put(1, 1, "ready");
  waitForKey('1');
  put(1, 2, "after the input");
  platform::wakeInput();
  platform::waitForInput(timeoutMs);
  report("returned ");
  // Blocks without drawing until the parent has looked at the screen.
  pollfd key{STDIN_FILENO, POLLIN, 0};
  poll(&key, 1, timeoutMs);
  waitForKey('2');
  waitForKey('3');
  return finish();
}

TEST(Presenter, InputWaitingWhenAWaitBeginsIsTakenBeforeTheDraw) {
  PtySession child(terminal(), inputBeforeTheDraw);
  ASSERT_TRUE(child.waitForText(1, "ready", timeoutMs));
  child.send("1");
  ASSERT_TRUE(child.waitForErrorOutput("returned ", timeoutMs)) << child.errorOutput();
  while (child.pump(50)) {
  }
  EXPECT_EQ(child.screen().row(2).substr(0, 15), std::string(15, ' '));
  child.send("2");
  EXPECT_TRUE(child.waitForText(2, "after the input", timeoutMs));
  child.send("3");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

int drawAndFollowResizes() {
  start();
  put(1, 1, "top left");
  put(73, 25, "bottom!!");
  put(1, 2, "first");
  platform::presentScreen();
  waitForKey('1');
  put(1, 2, "second");
  platform::presentScreen();
  waitForKey('2');
  put(1, 2, "third");
  platform::presentScreen();
  waitForKey('3');
  return finish();
}

TEST(Presenter, ASmallerTerminalShowsWhatFitsAndAResizeRedraws) {
  PtySession child(terminal(), drawAndFollowResizes);
  ASSERT_TRUE(child.waitForText(25, "bottom!!", timeoutMs)) << child.screen().text();
  ASSERT_TRUE(child.waitForText(2, "first", timeoutMs));
  while (child.pump(50)) {
  }
  child.resize(10, 30);
  child.send("1");
  ASSERT_TRUE(child.waitForText(2, "second", timeoutMs)) << child.screen().text();
  EXPECT_EQ(child.screen().row(1), "top left" + std::string(22, ' '));
  while (child.pump(50)) {
  }
  child.resize(25, 80);
  child.send("2");
  ASSERT_TRUE(child.waitForText(2, "third", timeoutMs)) << child.screen().text();
  EXPECT_TRUE(child.waitForText(25, "bottom!!", timeoutMs)) << child.screen().text();
  child.send("3");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

// ---- a terminal smaller than the screen

struct SmallTerminalCase {
  const char* name;
  int rows;             // of the sysop's terminal
  int cursorRow;        // in the output window (rows 1 to 23)
  int firstOutputRow;   // the window's first row shown; 0: none shown
};

void PrintTo(const SmallTerminalCase& c, std::ostream* os) { *os << c.name; }

class SmallTerminal : public ::testing::TestWithParam<SmallTerminalCase> {};

std::string labelOf(int row) { return std::string(row < 10 ? "screen row 0" : "screen row ") + std::to_string(row); }

// Both status rows stay at the terminal's bottom; the output window shows as
// many rows as fit above them, the cursor's row among them.
TEST_P(SmallTerminal, KeepsBothStatusRowsAndTheCursorsRow) {
  const SmallTerminalCase& c = GetParam();
  SessionOptions options = terminal();
  options.rows = c.rows;
  PtySession child(options, [cursorRow = c.cursorRow] {
    start();
    for (int row = 1; row <= 25; ++row) put(1, row, labelOf(row));
    platform::setWindow(1, 1, 80, 23);
    platform::moveTo(20, cursorRow);
    platform::presentScreen();
    waitForKey('q');
    return finish();
  });
  qrib_test::TermScreen& screen = child.screen();
  const int statusShown = std::min(c.rows, 2);
  ASSERT_TRUE(child.waitForText(c.rows, labelOf(25), timeoutMs)) << screen.text();
  if (statusShown == 2) {
    EXPECT_EQ(screen.row(c.rows - 1).substr(0, 13), labelOf(24));
  }
  const int outputShown = c.rows - statusShown;
  for (int row = 1; row <= outputShown; ++row)
    EXPECT_EQ(screen.row(row).substr(0, labelOf(c.firstOutputRow + row - 1).size()), labelOf(c.firstOutputRow + row - 1))
        << "terminal row " << row << "\n" << screen.text();
  if (outputShown > 0) {
    EXPECT_TRUE(child.waitUntil(
        [&] { return screen.cursorRow() == c.cursorRow - c.firstOutputRow + 1 && screen.cursorColumn() == 20; }, timeoutMs))
        << screen.cursorRow();
  }
  child.send("q");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Presenter, SmallTerminal,
                         ::testing::Values(SmallTerminalCase{"TwentyFourRowsCursorAtTheTop", 24, 1, 1},
                                           SmallTerminalCase{"TwentyFourRowsCursorOnRow22", 24, 22, 1},
                                           SmallTerminalCase{"TwentyFourRowsCursorAtTheBottom", 24, 23, 2},
                                           SmallTerminalCase{"TenRowsCursorMidWindow", 10, 12, 5},
                                           SmallTerminalCase{"TenRowsCursorAtTheBottom", 10, 23, 16},
                                           SmallTerminalCase{"ThreeRows", 3, 7, 7},
                                           SmallTerminalCase{"StatusRowsOnly", 2, 5, 0},
                                           SmallTerminalCase{"OneRow", 1, 5, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// On 80 x 24 the view moves by a row as the cursor reaches the window's last
// row and back, and every row is drawn where it now belongs.
TEST(Presenter, TheViewOfASmallTerminalFollowsTheCursor) {
  SessionOptions options = terminal();
  options.rows = 24;
  PtySession child(options, [] {
    start();
    for (int row = 1; row <= 25; ++row) put(1, row, labelOf(row));
    platform::setWindow(1, 1, 80, 23);
    platform::presentScreen();
    waitForKey('1');
    platform::moveTo(1, 23);
    platform::presentScreen();
    waitForKey('2');
    platform::moveTo(1, 1);
    put(1, 1, labelOf(1) + " again");
    platform::presentScreen();
    waitForKey('3');
    return finish();
  });
  qrib_test::TermScreen& screen = child.screen();
  const auto rowsAre = [&](int firstOutputRow) {
    for (int row = 1; row <= 22; ++row)
      if (screen.row(row).rfind(labelOf(firstOutputRow + row - 1), 0) != 0) return false;
    return screen.row(23).rfind(labelOf(24), 0) == 0 && screen.row(24).rfind(labelOf(25), 0) == 0;
  };
  EXPECT_TRUE(child.waitUntil([&] { return rowsAre(1); }, timeoutMs)) << screen.text();
  child.send("1");
  EXPECT_TRUE(child.waitUntil([&] { return rowsAre(2) && screen.cursorRow() == 22; }, timeoutMs)) << screen.text();
  child.send("2");
  EXPECT_TRUE(child.waitUntil([&] { return rowsAre(1) && screen.row(1).rfind(labelOf(1) + " again", 0) == 0; }, timeoutMs))
      << screen.text();
  child.send("3");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
}

// ---- giving the terminal back

TEST(Presenter, SuspendGivesTheTerminalBackCookedAndResumeRepaints) {
  PtySession child(terminal(), [] {
    start();
    put(1, 1, "HELLO");
    platform::presentScreen();
    waitForKey('1');
    platform::suspendPresenter();
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    report((modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0 ? "cooked " : "raw ");
    // Nothing is read while suspended: the shell has the keyboard.
    pollfd typed{STDIN_FILENO, POLLIN, 0};
    poll(&typed, 1, timeoutMs);
    report(platform::keyPressed() ? "key " : "nokey ");
    platform::resumePresenter();
    tcgetattr(STDIN_FILENO, &modes);
    report((modes.c_lflag & ICANON) != 0 ? "cooked " : "raw ");
    waitForKey('q');
    return finish();
  });
  ASSERT_TRUE(child.waitForText(1, "HELLO", timeoutMs));
  child.send("1");
  ASSERT_TRUE(child.waitForErrorOutput("cooked ", timeoutMs)) << child.errorOutput();
  EXPECT_TRUE(child.waitUntil([&] { return child.screen().row(1).find("HELLO") == std::string::npos; }, timeoutMs));
  expectRestored(child);
  child.send("x\r");  // typed at the shell, read by the door once it is back
  ASSERT_TRUE(child.waitForErrorOutput("raw ", timeoutMs)) << child.errorOutput();
  EXPECT_EQ(child.errorOutput(), "cooked nokey raw ");
  EXPECT_TRUE(child.waitForText(1, "HELLO", timeoutMs)) << child.screen().text();
  child.send("q");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  expectRestored(child);
}

TEST(Presenter, StopGivesTheTerminalBackExactlyAndIsSafeTwice) {
  PtySession child(terminal(), [] {
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    start();
    put(1, 1, "HELLO");
    platform::presentScreen();
    platform::linux_::stopPresenter();
    platform::linux_::stopPresenter();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    report(sameModes(before, after) ? "same " : "changed ");
    report(platform::hasSysopTerminal() ? "terminal" : "none");
    return finish();
  });
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  EXPECT_EQ(child.errorOutput(), "same none");
  EXPECT_NE(child.output().find("HELLO"), std::string::npos);
  expectRestored(child);
  EXPECT_TRUE(child.screen().cursorVisible());
}

TEST(Presenter, NothingIsWrittenBeforeStartOrWhenHeadless) {
  PtySession child(terminal(), [] {
    platform::presentScreen();
    platform::ringBell();
    platform::linux_::stopPresenter();
    platform::forceHeadless();
    start();
    put(1, 1, "HELLO");
    platform::presentScreen();
    platform::ringBell();
    report(platform::hasSysopTerminal() ? "terminal " : "none ");
    report(platform::keyPressed() ? "key" : "nokey");
    return finish();
  });
  child.send("k");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  EXPECT_EQ(child.errorOutput(), "none nokey");
  // Only the terminal's own echo of the typed key, if it came in time.
  EXPECT_TRUE(child.output().empty() || child.output() == "k") << child.output();
  expectRestored(child);
}

TEST(Presenter, ForceHeadlessAfterStartGivesTheTerminalBack) {
  PtySession child(terminal(), [] {
    start();
    put(1, 1, "HELLO");
    platform::presentScreen();
    platform::forceHeadless();
    put(1, 1, "AGAIN");
    platform::presentScreen();
    report(platform::hasSysopTerminal() ? "terminal" : "none");
    return finish();
  });
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  EXPECT_EQ(child.errorOutput(), "none");
  EXPECT_EQ(child.output().find("AGAIN"), std::string::npos);
  expectRestored(child);
}

TEST(Presenter, ReportsOnTheTerminalWaitUntilItIsGivenBack) {
  SessionOptions options = terminal();
  options.stderrToPipe = false;
  PtySession child(options, [] {
    start();
    platform::reportToStderr("a report\n");
    put(1, 1, "SHOWN");
    platform::presentScreen();
    waitForKey('q');
    platform::linux_::stopPresenter();
    return finish();
  });
  ASSERT_TRUE(child.waitForText(1, "SHOWN", timeoutMs));
  EXPECT_EQ(child.output().find("a report"), std::string::npos);
  child.send("q");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  const std::size_t leftScreen = child.output().rfind("\x1b[?1049l");
  ASSERT_NE(leftScreen, std::string::npos);
  EXPECT_NE(child.output().find("a report", leftScreen), std::string::npos);
}

// ---- keys

TEST(Keyboard, KeysComeOnlyOnceThePresenterRunsAndInAnySplit) {
  PtySession child(terminal(), [] {
    // A raw terminal with a byte waiting, but no presenter yet.
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    pollfd typed{STDIN_FILENO, POLLIN, 0};
    poll(&typed, 1, timeoutMs);
    report(platform::keyPressed() ? "early " : "none ");
    start();
    return reportKeysUntilZ();
  });
  child.send("q");  // typed before the presenter runs: read after it starts
  ASSERT_TRUE(child.waitForErrorOutput("none 71 ", timeoutMs)) << child.errorOutput();
  child.send("\x1b");  // a lone Esc, known as such after its pause
  ASSERT_TRUE(child.waitForErrorOutput("1b ", timeoutMs)) << child.errorOutput();
  child.send("\x1b[");
  child.send("A");
  child.send("\xc3");
  child.send("\xa9\r\n\x1b" "d\x7f");
  child.send("z");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  EXPECT_EQ(child.errorOutput(), "none 71 1b 00 48 82 0d 00 20 08 7a ");
}

TEST(Keyboard, TheTerminalsOwnKeySequencesFromTerminfoAreKnown) {
  // A Sun console sends F1 as ESC [ 224 z and Home as ESC [ 214 z.
  PtySession child(terminal("sun"), [] {
    start();
    return reportKeysUntilZ();
  });
  child.send("\x1b[224z\x1b[214z\x1b[A" "z");
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  EXPECT_EQ(child.errorOutput(), "00 3b 00 47 00 48 7a ");
}

int breakOnCtrlC() {
  char name[] = "qrib";
  char* argv[] = {name, nullptr};
  platform::startProcess(1, argv);
  platform::setExitHandler([] { report("X"); });
  start();
  put(1, 1, "ready");
  platform::presentScreen();
  waitForKey('q');
  return finish();
}

TEST(Keyboard, CtrlCIsCtrlBreak) {
  PtySession child(terminal(), breakOnCtrlC);
  ASSERT_TRUE(child.waitForText(1, "ready", timeoutMs));
  child.send("\x03");
  EXPECT_EQ(child.waitForExit(timeoutMs), 255);
  EXPECT_EQ(child.errorOutput(), "X");
  EXPECT_NE(child.output().find("^C"), std::string::npos);
  expectRestored(child);
}

TEST(Keyboard, AHungUpTerminalIsNotReadAgain) {
  PtySession child(terminal(), [] {
    signal(SIGHUP, SIG_IGN);  // this test is about the keyboard, not the exit path
    start();
    put(1, 1, "ready");
    platform::presentScreen();
    // Wait for the hang-up, then count how often a second of waiting wakes.
    pollfd gone{STDIN_FILENO, 0, 0};
    poll(&gone, 1, timeoutMs);
    platform::keyPressed();
    int wakes = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
      platform::keyPressed();
      platform::waitForInput(100);
      ++wakes;
    }
    report(std::to_string(wakes));
    return finish();
  });
  ASSERT_TRUE(child.waitForText(1, "ready", timeoutMs));
  child.hangUpTerminal();
  EXPECT_EQ(child.waitForExit(timeoutMs), 0);
  // About five waits of 100 ms; a closed terminal polled again and again
  // would wake thousands of times.
  const int wakes = std::stoi(child.errorOutput());
  EXPECT_GE(wakes, 1);
  EXPECT_LE(wakes, 10);
}

}  // namespace
