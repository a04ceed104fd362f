// Direct video writes: rectangles of cells copied between the screen's video
// page and a buffer, in absolute screen coordinates, bypassing the cursor,
// the window and the attribute.
#pragma once

#include <array>
#include <cstdint>

namespace door {

// A saved 80 x 25 screen: row by row, character then attribute.
using ScreenImage = std::array<std::uint8_t, 4000>;

// Where a cell (row and column from 1) starts in the screen's cells.
std::uint16_t videoOffset(int row, int column);

// The caller guarantees 1 <= left <= right <= 80, 1 <= top <= bottom <= 25
// and a buffer of (right - left + 1) * (bottom - top + 1) * 2 bytes.
void saveScreenRect(int left, int top, int right, int bottom, std::uint8_t* buffer);
void restoreScreenRect(int left, int top, int right, int bottom, const std::uint8_t* buffer);

}  // namespace door
