// The cell screen: the console operations carried out on the 80 x 25 array.
//
// The rows are kept in a ring: a row's cells live in one of 25 row slots, and
// a table says which slot shows which screen row. Scrolling a window as wide
// as the screen then turns the table instead of moving every cell up, which
// is what the caller's text does once a line. Whoever asks for the raw page
// (videoMemory) gets the rows put back in screen order first.
#include "platform/console.h"
#include "platform/presenter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t rowBytes = screenColumns * 2;

std::array<std::uint8_t, screenBytes> cells{};
// slotOf[row - 1]: the row slot that holds screen row `row`.
std::array<std::uint8_t, screenRows> slotOf = [] {
  std::array<std::uint8_t, screenRows> identity{};
  for (int row = 0; row < screenRows; ++row) identity[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(row);
  return identity;
}();
bool rowsInOrder = true;  // slotOf is the identity: cells is the page as it stands

int winLeft = 1, winTop = 1, winRight = screenColumns, winBottom = screenRows;
int curX = 1, curY = 1;  // absolute screen column and row
std::uint8_t attribute = 7;
std::uint16_t shape = normalCursorShape;

void (*heldOutput)() = nullptr;

// Shows what the driver held back before any operation sees the console.
void settle() {
  if (heldOutput == nullptr) return;
  void (*show)() = heldOutput;
  heldOutput = nullptr;
  show();
}

std::uint8_t* rowStart(int row) { return &cells[slotOf[static_cast<std::size_t>(row - 1)] * rowBytes]; }

std::uint8_t* cellAt(int column, int row) { return rowStart(row) + static_cast<std::size_t>(column - 1) * 2; }

void blankCells(int fromColumn, int toColumn, int row) {
  if (fromColumn > toColumn) return;
  const auto count = static_cast<std::size_t>(toColumn - fromColumn + 1);
  std::uint8_t* cell = cellAt(fromColumn, row);
  cell[0] = ' ';
  cell[1] = attribute;
  // Then the cells done so far are copied on, doubling each time.
  for (std::size_t done = 1; done < count;) {
    const std::size_t more = std::min(done, count - done);
    std::memcpy(cell + done * 2, cell, more * 2);
    done += more;
  }
}

void putRowsInOrder() {
  if (rowsInOrder) return;
  std::array<std::uint8_t, screenBytes> page;
  for (int row = 1; row <= screenRows; ++row)
    std::memcpy(&page[static_cast<std::size_t>(row - 1) * rowBytes], rowStart(row), rowBytes);
  cells = page;
  for (int row = 0; row < screenRows; ++row) slotOf[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(row);
  rowsInOrder = true;
}

void scrollWindowUp() {
  if (winLeft == 1 && winRight == screenColumns) {
    // Whole rows: the top row's slot becomes the bottom row.
    std::rotate(slotOf.begin() + (winTop - 1), slotOf.begin() + winTop, slotOf.begin() + winBottom);
    rowsInOrder = false;
  } else {
    const auto width = static_cast<std::size_t>((winRight - winLeft + 1) * 2);
    for (int row = winTop; row < winBottom; ++row) std::memmove(cellAt(winLeft, row), cellAt(winLeft, row + 1), width);
  }
  blankCells(winLeft, winRight, winBottom);
}

void lineFeed() {
  if (curY == winBottom)
    scrollWindowUp();
  else
    ++curY;
}

// After a cell was written at the cursor: the next column, or the next line.
void advance() {
  if (curX < winRight) {
    ++curX;
    return;
  }
  // The last cell of the whole screen takes its character without scrolling,
  // so a status window on rows 24 and 25 can be filled to its last cell.
  if (curX == screenColumns && curY == screenRows) return;
  curX = winLeft;
  lineFeed();
}

}  // namespace

std::uint8_t* videoMemory() {
  settle();
  putRowsInOrder();
  return cells.data();
}

void consoleWrite(std::uint8_t byte) {
  settle();
  switch (byte) {
    case '\r':
      curX = winLeft;
      return;
    case '\n':
      lineFeed();
      return;
    case '\b':
      if (curX > winLeft) --curX;
      return;
    case 7:
      ringBell();
      return;
    default:
      consoleWriteGlyph(byte);
      return;
  }
}

void consoleWriteGlyph(std::uint8_t byte) {
  settle();
  std::uint8_t* cell = cellAt(curX, curY);
  cell[0] = byte;
  cell[1] = attribute;
  advance();
}

void consoleWriteGlyphs(const std::uint8_t* bytes, std::size_t count) {
  settle();
  while (count > 0) {
    // As much as fits before the window's right edge, in one go.
    const auto room = static_cast<std::size_t>(winRight - curX + 1);
    const std::size_t take = std::min(count, room);
    std::uint8_t* cell = cellAt(curX, curY);
    // The attribute in a local: a store through a byte pointer could change
    // the global, which would then be read again for every cell.
    const std::uint8_t shade = attribute;
    // Four cells in one store (the character in each cell's first byte
    // where the machine stores the low byte first), then the rest one by one.
    const std::uint64_t shades = 0x0100010001000100u * shade;
    std::size_t i = 0;
    for (; std::endian::native == std::endian::little && i + 4 <= take; i += 4) {
      const std::uint64_t four = shades | bytes[i] | static_cast<std::uint64_t>(bytes[i + 1]) << 16 |
                                 static_cast<std::uint64_t>(bytes[i + 2]) << 32 |
                                 static_cast<std::uint64_t>(bytes[i + 3]) << 48;
      std::memcpy(cell + 2 * i, &four, sizeof four);
    }
    for (; i < take; ++i) {
      cell[2 * i] = bytes[i];
      cell[2 * i + 1] = shade;
    }
    cell += 2 * take;
    bytes += take;
    count -= take;
    curX += static_cast<int>(take) - 1;  // on the last cell written
    if (curX == screenColumns && curY == screenRows && count > 0) {
      // The screen's last cell keeps taking the rest, each byte in turn.
      cell -= 2;
      cell[0] = bytes[count - 1];
      return;
    }
    advance();
  }
}

void setWindow(int left, int top, int right, int bottom) {
  settle();
  if (left < 1 || top < 1 || right > screenColumns || bottom > screenRows || left > right || top > bottom) return;
  winLeft = left;
  winTop = top;
  winRight = right;
  winBottom = bottom;
  curX = left;
  curY = top;
}

int windowLeft() {
  settle();
  return winLeft;
}
int windowTop() {
  settle();
  return winTop;
}
int windowRight() {
  settle();
  return winRight;
}
int windowBottom() {
  settle();
  return winBottom;
}

int cursorColumn() {
  settle();
  return curX - winLeft + 1;
}
int cursorRow() {
  settle();
  return curY - winTop + 1;
}

void moveTo(int column, int row) {
  settle();
  column &= 0xFF;
  row &= 0xFF;
  if (column < 1 || row < 1 || column > winRight - winLeft + 1 || row > winBottom - winTop + 1) return;
  curX = winLeft + column - 1;
  curY = winTop + row - 1;
}

void clearWindow() {
  settle();
  for (int row = winTop; row <= winBottom; ++row) blankCells(winLeft, winRight, row);
  curX = winLeft;
  curY = winTop;
}

void clearToEndOfLine() {
  settle();
  blankCells(curX, winRight, curY);
}

std::uint8_t textAttribute() {
  settle();
  return attribute;
}
void setTextAttribute(std::uint8_t value) {
  settle();
  attribute = value;
}

std::uint16_t cursorShape() {
  settle();
  return shape;
}

void resetConsole() {
  settle();
  attribute = 7;
  winLeft = 1;
  winTop = 1;
  winRight = screenColumns;
  winBottom = screenRows;
  putRowsInOrder();
  clearWindow();
  shape = normalCursorShape;
}

void holdConsoleOutput(void (*show)()) { heldOutput = show; }

// Called by the platform's own setCursorShape after it has recorded the change.
void storeCursorShape(std::uint16_t value) {
  settle();
  shape = value;
}

}  // namespace platform
