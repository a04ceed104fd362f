// The cell screen: the console operations carried out on the 80 x 25 array.
#include "platform/console.h"
#include "platform/presenter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {
namespace {

std::array<std::uint8_t, screenBytes> cells{};
int winLeft = 1, winTop = 1, winRight = screenColumns, winBottom = screenRows;
int curX = 1, curY = 1;  // absolute screen column and row
std::uint8_t attribute = 7;
std::uint16_t shape = normalCursorShape;

std::uint8_t* cellAt(int column, int row) {
  return &cells[static_cast<std::size_t>(((row - 1) * screenColumns + (column - 1)) * 2)];
}

void blank(int column, int row) {
  std::uint8_t* cell = cellAt(column, row);
  cell[0] = ' ';
  cell[1] = attribute;
}

void scrollWindowUp() {
  const auto width = static_cast<std::size_t>((winRight - winLeft + 1) * 2);
  for (int row = winTop; row < winBottom; ++row) std::memmove(cellAt(winLeft, row), cellAt(winLeft, row + 1), width);
  for (int column = winLeft; column <= winRight; ++column) blank(column, winBottom);
}

void lineFeed() {
  if (curY == winBottom)
    scrollWindowUp();
  else
    ++curY;
}

}  // namespace

std::uint8_t* videoMemory() { return cells.data(); }

void consoleWrite(std::uint8_t byte) {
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
  std::uint8_t* cell = cellAt(curX, curY);
  cell[0] = byte;
  cell[1] = attribute;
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

void setWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > screenColumns || bottom > screenRows || left > right || top > bottom) return;
  winLeft = left;
  winTop = top;
  winRight = right;
  winBottom = bottom;
  curX = left;
  curY = top;
}

int windowLeft() { return winLeft; }
int windowTop() { return winTop; }
int windowRight() { return winRight; }
int windowBottom() { return winBottom; }

int cursorColumn() { return curX - winLeft + 1; }
int cursorRow() { return curY - winTop + 1; }

void moveTo(int column, int row) {
  column &= 0xFF;
  row &= 0xFF;
  if (column < 1 || row < 1 || column > winRight - winLeft + 1 || row > winBottom - winTop + 1) return;
  curX = winLeft + column - 1;
  curY = winTop + row - 1;
}

void clearWindow() {
  for (int row = winTop; row <= winBottom; ++row)
    for (int column = winLeft; column <= winRight; ++column) blank(column, row);
  curX = winLeft;
  curY = winTop;
}

void clearToEndOfLine() {
  for (int column = curX; column <= winRight; ++column) blank(column, curY);
}

std::uint8_t textAttribute() { return attribute; }
void setTextAttribute(std::uint8_t value) { attribute = value; }

std::uint16_t cursorShape() { return shape; }

void resetConsole() {
  attribute = 7;
  winLeft = 1;
  winTop = 1;
  winRight = screenColumns;
  winBottom = screenRows;
  clearWindow();
  shape = normalCursorShape;
}

// Called by the platform's own setCursorShape after it has recorded the change.
void storeCursorShape(std::uint16_t value) { shape = value; }

}  // namespace platform
