// Saving and restoring rectangles of the video page.
#include "door_fixture.h"

#include "driver/term/output.h"

#include <numeric>
#include <vector>

namespace {

using namespace testing_door;

class VideoCopies : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // A page in which every byte differs from its neighbours.
    std::uint8_t* page = platform::videoMemory();
    // The factor 7 makes neighbours differ, and i / 251 keeps the pattern from repeating every 256
    // bytes. A copy shifted by a whole row shows too: byte 0 holds 0, byte 160 holds 1120 mod 256
    // = 96.
    for (int i = 0; i < platform::screenBytes; ++i) page[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
};

TEST_F(VideoCopies, FullScreenRoundTrip) {
  door::ScreenImage saved{};
  door::saveScreenRect(1, 1, 80, 25, saved.data());
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), platform::videoMemory()));
  platform::resetConsole();
  // The page has to differ from the saved image here, or the last comparison would pass even if
  // the restore wrote nothing.
  door::ansiPutText("changed\x1b[2J");
  door::restoreScreenRect(1, 1, 80, 25, saved.data());
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), platform::videoMemory()));
}

TEST_F(VideoCopies, RowsAreCopiedWithoutGaps) {
  // Four rows of 160 bytes, then one guard byte that an overlong copy would overwrite.
  std::vector<std::uint8_t> rows(640 + 1, 0xEE);
  door::saveScreenRect(1, 7, 80, 10, rows.data());
  EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + 640, platform::videoMemory() + 6 * 160));
  EXPECT_EQ(rows[640], 0xEE);  // nothing past the rectangle
}

TEST_F(VideoCopies, NarrowRectangleLeavesTheLastColumnOut) {
  // 79 columns take 158 bytes, so the guard sits where column 80 would land.
  std::vector<std::uint8_t> row(158 + 1, 0xEE);
  door::saveScreenRect(1, 5, 79, 5, row.data());
  EXPECT_TRUE(std::equal(row.begin(), row.begin() + 158, platform::videoMemory() + 4 * 160));
  EXPECT_EQ(row[158], 0xEE);
}

TEST_F(VideoCopies, InnerRectangleRestoresOnlyItsCells) {
  // A copy taken before the restore, since videoMemory() gives the live page.
  const std::vector<std::uint8_t> before(platform::videoMemory(), platform::videoMemory() + platform::screenBytes);
  // 3 columns by 2 rows by 2 bytes a cell: both corners are inclusive, so the rectangle is columns
  // 10 to 12 of rows 24 and 25.
  std::vector<std::uint8_t> block(3 * 2 * 2, 0x41);
  door::restoreScreenRect(10, 24, 12, 25, block.data());
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const auto offset = door::videoOffset(row, column);
      const bool inside = row >= 24 && column >= 10 && column <= 12;
      EXPECT_EQ(platform::videoMemory()[offset], inside ? 0x41 : before[offset]) << row << "," << column;
    }
}

TEST_F(VideoCopies, CopiesTouchNeitherCursorNorAttribute) {
  platform::moveTo(7, 9);
  platform::setTextAttribute(0x4E);
  door::ScreenImage saved{};
  door::saveScreenRect(1, 1, 80, 25, saved.data());
  door::restoreScreenRect(1, 1, 80, 25, saved.data());
  EXPECT_EQ(platform::cursorColumn(), 7);
  EXPECT_EQ(platform::cursorRow(), 9);
  EXPECT_EQ(platform::textAttribute(), 0x4E);
}

// Rows and columns count from 1: (row - 1) * 160 + (column - 1) * 2, so row 25, column 80 gives
// 3840 + 158 = 3998.
TEST(VideoOffset, RowsAreOneHundredSixtyBytes) {
  EXPECT_EQ(door::videoOffset(1, 1), 0);
  EXPECT_EQ(door::videoOffset(1, 80), 158);
  EXPECT_EQ(door::videoOffset(2, 1), 160);
  EXPECT_EQ(door::videoOffset(25, 80), 3998);
}

}  // namespace
