// Both pages of the status line, cell by cell.
#include "door_fixture.h"

#include "driver/supervise/sysop_keys.h"
#include "driver/term/output.h"
#include "platform/keyboard.h"

namespace {

using namespace testing_door;

// Row 24 or 25 as the expected layout: text placed at 1-based columns on a
// blank row.
std::string layout(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

class StatusLine : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    platform::fake::setTimeOfDay(9, 0, 0);
    door::noteDoorStartTime();
    testing_door::arrangeCaller([&](door::CallerRecord& caller) {
      caller.userName = "Ann Smith";
      caller.doorTitle = "The Qrib Graffiti Wall";  // 22 characters
      caller.securityLevel = 20;
      caller.minutesLeft = 100;
    });
  }
};

TEST_F(StatusLine, InformationPageLocal) {
  platform::fake::advanceMs(3 * 60'000 + 5'000);
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(24), layout({{2, "Ann Smith "}, {29, "The Qrib Graffiti Wall"}, {66, "Time On  :   3"}}));
  EXPECT_EQ(screenRow(25), layout({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"}, {66, "Time Left : 97"}}));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(attributeAt(column, 24), 0x70);
    EXPECT_EQ(attributeAt(column, 25), 0x70);
  }
}

struct RateCase {
  const char* name;
  std::int32_t rate;
  int column;
  std::string text;
};

class StatusRate : public StatusLine, public ::testing::WithParamInterface<RateCase> {};

TEST_P(StatusRate, CentredAroundColumnFiftyFive) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.baudRate = GetParam().rate; });
  door::drawStatusLine(true);
  const std::string row = screenRow(25);
  EXPECT_EQ(row.substr(static_cast<std::size_t>(GetParam().column - 2), GetParam().text.size() + 2), " " + GetParam().text + " ");
}

INSTANTIATE_TEST_SUITE_P(Rates, StatusRate,
                         ::testing::Values(RateCase{"Local", 0, 52, "(LOCAL)"}, RateCase{"FourDigits", 2400, 52, "(2400)"},
                                           RateCase{"ThreeDigits", 300, 53, "(300)"},
                                           RateCase{"SixDigits", 115200, 51, "(115200)"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(StatusLine, TitleCentringAndEmptyTitle) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.doorTitle = std::string(20, 'T'); });
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(24).substr(29, 20), std::string(20, 'T'));
  EXPECT_EQ(screenRow(24)[28], ' ');
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.doorTitle.clear(); });
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(24).substr(11, 54), std::string(54, ' '));
}

TEST_F(StatusLine, NegativeNumbersStayRightAligned) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.minutesLeft = -3;
    caller.securityLevel = -5;
  });
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(25).substr(65, 14), "Time Left : -3");
  EXPECT_EQ(screenRow(25).substr(1, 18), "Security Level: -5");
}

TEST_F(StatusLine, RedrawWithoutClearLeavesNoStaleDigit) {
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(25).substr(65, 14), "Time Left :100");
  platform::fake::advanceMs(60'000);
  door::drawStatusLine(false);
  EXPECT_EQ(screenRow(25).substr(65, 15), "Time Left : 99 ");
  EXPECT_EQ(screenRow(24).substr(65, 14), "Time On  :   1");
}

TEST_F(StatusLine, FourDigitMinutesReachTheLastCellWithoutScrolling) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.minutesLeft = 1000; });
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(25).substr(65, 15), "Time Left :1000");
  EXPECT_EQ(screenRow(24).substr(1, 10), "Ann Smith ");
}

TEST_F(StatusLine, HelpPageAndBack) {
  door::putSetting(*door::findSetting("shell"), "on");
  door::handleSysopKey(platform::scan::home);
  EXPECT_EQ(screenRow(24), layout({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}));
  EXPECT_EQ(screenRow(25), layout({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
  door::handleSysopKey(platform::scan::home);
  EXPECT_EQ(screenRow(24).substr(0, 11), " Ann Smith ");
  EXPECT_EQ(screenRow(24).find("Take"), std::string::npos);
  EXPECT_EQ(screenRow(25).find("Chat"), std::string::npos);
}

TEST_F(StatusLine, PutsCursorAttributeAndWindowBack) {
  platform::moveTo(17, 9);
  platform::setTextAttribute(0x1E);
  door::drawStatusLine(true);
  EXPECT_EQ(platform::cursorColumn(), 17);
  EXPECT_EQ(platform::cursorRow(), 9);
  EXPECT_EQ(platform::textAttribute(), 0x1E);
  EXPECT_EQ(platform::windowTop(), 1);
  EXPECT_EQ(platform::windowBottom(), 23);
  EXPECT_EQ(platform::windowLeft(), 1);
  EXPECT_EQ(platform::windowRight(), 80);
}

TEST_F(StatusLine, CursorHiddenWhileDrawingAndRestoredEvenTheFirstTime) {
  platform::setCursorShape(0x0D0E);
  door::drawStatusLine(true);
  door::drawStatusLine(false);
  const std::vector<std::uint16_t> expected = {0x0D0E, 0x2000, 0x0D0E, 0x2000, 0x0D0E};
  EXPECT_EQ(platform::fake::cursorShapes(), expected);
  EXPECT_EQ(platform::cursorShape(), 0x0D0E);
}

TEST_F(StatusLine, OutputWindowNeverReachesTheStatusRows) {
  door::drawStatusLine(true);
  door::ansiPutText("\x1b[23;1H");
  for (int i = 0; i < 30; ++i) door::writeLine("scrolling text");
  door::clearScreen();
  EXPECT_EQ(screenRow(25).substr(32, 15), "[HOME] For Help");
}

TEST_F(StatusLine, LongNameWrapsInsideTheStatusRowsOnly) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.userName = std::string(255, 'N'); });
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(23), std::string(80, ' '));
  EXPECT_EQ(screenRow(25).substr(65, 14), "Time Left :100");
}

// Bytes of the name and the title are shown, never obeyed: a BEL would ring
// the sysop's bell on every redraw, CR LF BS would move the drawing about.
struct ControlCase {
  const char* name;
  std::string userName;
  std::string doorTitle;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class StatusControlBytes : public StatusLine, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(StatusControlBytes, ShowAsGlyphCells) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.userName = GetParam().userName;
    caller.doorTitle = GetParam().doorTitle;
  });
  for (int redraw = 0; redraw < 3; ++redraw) door::drawStatusLine(redraw == 0);
  EXPECT_EQ(platform::fake::bells(), 0);
  const std::string title = GetParam().doorTitle;
  EXPECT_EQ(screenRow(24), layout({{2, GetParam().userName + " "},
                                   {40 - static_cast<int>(title.size() / 2), title},
                                   {66, "Time On  :   0"}}));
  EXPECT_EQ(screenRow(25), layout({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"}, {66, "Time Left :100"}}));
  EXPECT_EQ(screenRow(23), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Names, StatusControlBytes,
    ::testing::Values(ControlCase{"BellInTheName", "Bob\x07" "Caller", "Title"},
                      ControlCase{"CrLfBackspaceInTheName", "Ann\r\n\b\bSmith", "Title"},
                      ControlCase{"EveryControlByte", std::string("\0\x01\x07\x08\x09\x0a\x0b\x0c\x0d\x1a\x1b\x7f", 12), "T"},
                      ControlCase{"BellAndFormFeedInTheTitle", "Ann Smith", "Ring\x07\x07 \x0c Wall"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
