// The cell screen's console operations.
#include "door_fixture.h"

namespace {

using namespace testing_door;

using CellScreen = DoorTest;

void put(const std::string& text) {
  for (char c : text) platform::consoleWrite(static_cast<std::uint8_t>(c));
}

TEST_F(CellScreen, WritingPastTheRightEdgeContinuesOnTheNextLine) {
  platform::moveTo(79, 1);
  put("abc");
  EXPECT_EQ(screenRow(1).substr(78), "ab");
  EXPECT_EQ(screenRow(2).substr(0, 1), "c");
  EXPECT_EQ(platform::cursorColumn(), 2);
  EXPECT_EQ(platform::cursorRow(), 2);
}

TEST_F(CellScreen, TheLastCellOfTheWindowScrollsIt) {
  put("first");
  platform::moveTo(80, 23);
  put("X");
  EXPECT_EQ(screenRow(22).substr(79), "X");
  EXPECT_EQ(screenRow(23), std::string(80, ' '));
  EXPECT_EQ(platform::cursorRow(), 23);
  EXPECT_EQ(platform::cursorColumn(), 1);
}

TEST_F(CellScreen, TheLastCellOfTheScreenNeverScrolls) {
  platform::setWindow(1, 24, 80, 25);
  put("status");
  platform::moveTo(78, 2);
  put("1234");
  EXPECT_EQ(screenRow(24).substr(0, 6), "status");
  EXPECT_EQ(screenRow(25).substr(77), "124");  // the last cell takes each further byte
  EXPECT_EQ(platform::cursorColumn(), 80);
}

TEST_F(CellScreen, ControlBytes) {
  put("abc\b");
  EXPECT_EQ(platform::cursorColumn(), 3);
  EXPECT_EQ(screenRow(1).substr(0, 3), "abc");  // BS does not erase
  put("\r");
  EXPECT_EQ(platform::cursorColumn(), 1);
  put("\b");
  EXPECT_EQ(platform::cursorColumn(), 1);  // never past the left edge
  put("\n");
  EXPECT_EQ(platform::cursorRow(), 2);
  EXPECT_EQ(platform::cursorColumn(), 1);
  put("\a");
  EXPECT_EQ(platform::fake::bells(), 1);
  EXPECT_EQ(platform::cursorColumn(), 1);
  put("\x1b\x0c");
  EXPECT_EQ(static_cast<std::uint8_t>(screenRow(2)[0]), 0x1b);
  EXPECT_EQ(static_cast<std::uint8_t>(screenRow(2)[1]), 0x0c);
}

TEST_F(CellScreen, MovesAreRelativeToTheWindowAndIgnoreTargetsOutsideIt) {
  platform::setWindow(11, 5, 20, 8);
  platform::moveTo(3, 2);
  EXPECT_EQ(platform::cursorColumn(), 3);
  EXPECT_EQ(platform::cursorRow(), 2);
  platform::moveTo(11, 1);
  platform::moveTo(1, 5);
  platform::moveTo(0, 1);
  EXPECT_EQ(platform::cursorColumn(), 3);
  EXPECT_EQ(platform::cursorRow(), 2);
  platform::moveTo(256 + 4, 256 + 1);  // 8-bit values
  EXPECT_EQ(platform::cursorColumn(), 4);
  EXPECT_EQ(platform::cursorRow(), 1);
  put("x");
  EXPECT_EQ(screenRow(5).substr(13, 1), "x");
}

TEST_F(CellScreen, ClearsUseTheCurrentAttribute) {
  put("hello");
  platform::setTextAttribute(0x1F);
  platform::moveTo(3, 1);
  platform::clearToEndOfLine();
  EXPECT_EQ(screenRow(1).substr(0, 5), "he   ");
  EXPECT_EQ(attributeAt(2, 1), 0x07);
  EXPECT_EQ(attributeAt(3, 1), 0x1F);
  EXPECT_EQ(attributeAt(80, 1), 0x1F);
  platform::setWindow(1, 24, 80, 25);
  platform::setTextAttribute(0x70);
  platform::clearWindow();
  EXPECT_EQ(attributeAt(1, 23), 0x07);
  EXPECT_EQ(attributeAt(1, 24), 0x70);
  EXPECT_EQ(attributeAt(80, 25), 0x70);
}

TEST_F(CellScreen, InvalidWindowIsIgnored) {
  platform::setWindow(5, 5, 4, 10);
  platform::setWindow(0, 1, 80, 25);
  platform::setWindow(1, 1, 81, 25);
  EXPECT_EQ(platform::windowBottom(), 23);
  EXPECT_EQ(platform::windowLeft(), 1);
}

}  // namespace
