// The cell screen's console operations.
#include "door_fixture.h"

#include <string>
#include <vector>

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

// A run of glyphs written in one call ends exactly as the same bytes written
// one at a time: cells, attributes and cursor, in windows of every kind.
struct GlyphRunCase {
  const char* name;
  int left, top, right, bottom;  // the window
  int column, row;               // where the run starts, in the window
  int length;
};

class GlyphRun : public DoorTest, public ::testing::WithParamInterface<GlyphRunCase> {};

TEST_P(GlyphRun, MatchesOneByteAtATime) {
  const GlyphRunCase& c = GetParam();
  std::vector<std::uint8_t> text;
  for (int i = 0; i < c.length; ++i) text.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 'A' + i % 26 : 0x80 + i % 100));
  const auto run = [&](bool asBlock) {
    resetDoor();
    for (int row = 1; row <= 25; ++row) {
      platform::setWindow(1, row, 80, row);
      for (int column = 1; column <= 80; ++column) platform::consoleWrite(static_cast<std::uint8_t>('a' + row));
    }
    platform::setWindow(c.left, c.top, c.right, c.bottom);
    platform::setTextAttribute(0x4E);
    platform::moveTo(c.column, c.row);
    if (asBlock)
      platform::consoleWriteGlyphs(text.data(), text.size());
    else
      for (std::uint8_t byte : text) platform::consoleWrite(byte);
    std::vector<std::uint8_t> page(platform::videoMemory(), platform::videoMemory() + platform::screenBytes);
    page.push_back(static_cast<std::uint8_t>(platform::cursorColumn()));
    page.push_back(static_cast<std::uint8_t>(platform::cursorRow()));
    return page;
  };
  EXPECT_EQ(run(true), run(false));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GlyphRun,
    ::testing::Values(GlyphRunCase{"WithinARow", 1, 1, 80, 23, 5, 3, 20},
                      GlyphRunCase{"ToTheRightEdge", 1, 1, 80, 23, 61, 3, 20},
                      GlyphRunCase{"WrapsOnce", 1, 1, 80, 23, 70, 3, 20},
                      GlyphRunCase{"ScrollsTheWindowManyTimes", 1, 1, 80, 23, 1, 22, 80 * 30 + 7},
                      GlyphRunCase{"NarrowWindowScrolls", 11, 5, 30, 9, 15, 5, 20 * 7 + 3},
                      GlyphRunCase{"FillsTheStatusRows", 1, 24, 80, 25, 1, 1, 160},
                      GlyphRunCase{"PastTheLastCellOfTheScreen", 1, 24, 80, 25, 70, 2, 25},
                      GlyphRunCase{"Empty", 1, 1, 80, 23, 4, 4, 0}),
    [](const ::testing::TestParamInfo<GlyphRunCase>& row) { return std::string(row.param.name); });

// Scrolling turns rows in place; the page that the direct video writes and
// the presenter read is always in screen order, whatever scrolled before.
TEST_F(CellScreen, ScrolledRowsReadBackInScreenOrder) {
  for (int line = 1; line <= 30; ++line) put("line " + std::to_string(line) + "\r\n");
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(screenRow(row).substr(0, 8), "line " + std::to_string(row + 8) + (row + 8 < 10 ? "  " : " ")) << row;
  EXPECT_EQ(screenRow(23), std::string(80, ' '));
  EXPECT_EQ(screenRow(24), std::string(80, ' '));
  // A narrow window scrolls its columns only, with the rows still turned.
  platform::setWindow(1, 20, 10, 23);
  platform::moveTo(1, 4);
  put("\n");
  EXPECT_EQ(screenRow(19).substr(0, 8), "line 27 ");
  EXPECT_EQ(screenRow(20).substr(0, 11), "line 29    ");  // row 21's first ten columns moved up
  // A page written through the raw array is what the rows then show.
  platform::setWindow(1, 1, 80, 23);
  platform::moveTo(1, 23);
  std::uint8_t* page = platform::videoMemory();
  page[(3 - 1) * 160] = 'Q';
  put("\n");
  EXPECT_EQ(screenRow(2)[0], 'Q');
}

}  // namespace
