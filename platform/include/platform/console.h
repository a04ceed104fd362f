// The local screen: an 80 x 25 array of two-byte cells (character, attribute),
// exactly the 4000-byte text page of a PC colour adapter, with the console
// operations the driver uses. Coordinates given to the cursor operations are
// 1-based and relative to the current window; the window itself is given in
// absolute screen coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;
// One byte for the character and one for the attribute of every cell.
inline constexpr int screenBytes = screenColumns * screenRows * 2;

// The raw cell array, row by row; what the direct video writes copy from and
// to. Valid until the next console operation.
std::uint8_t* videoMemory();

// Writes one byte at the cursor in the current attribute. CR goes to the
// window's left column, LF moves down a line (scrolling the window at its
// bottom), BS moves one column left without erasing (never past the left
// edge), BEL sounds the bell. Every other byte, ESC included, is shown as its
// glyph; writing past the right edge continues on the next line.
void consoleWrite(std::uint8_t byte);
// Writes one byte at the cursor as its glyph, whatever its value: CR, LF, BS
// and BEL too become cells (text that is shown, never obeyed).
void consoleWriteGlyph(std::uint8_t byte);

// Writes a run of bytes that all show as glyphs (none of CR, LF, BS, BEL)
// exactly as that many consoleWrite calls would, a row's worth at a time.
void consoleWriteGlyphs(const std::uint8_t* bytes, std::size_t count);

// The window the console is confined to, absolute 1-based, inclusive. Setting
// it puts the cursor at its top left. Invalid windows are ignored.
void setWindow(int left, int top, int right, int bottom);
int windowLeft();
int windowTop();
int windowRight();
int windowBottom();

// Cursor column and row, 1-based within the window.
int cursorColumn();
int cursorRow();
// Both taken as 8-bit values; a target outside the window leaves the cursor
// where it was.
void moveTo(int column, int row);

// Blanks the window in the current attribute and puts the cursor at (1, 1).
void clearWindow();
// Blanks from the cursor to the window's right edge in the current attribute.
void clearToEndOfLine();

std::uint8_t textAttribute();
void setTextAttribute(std::uint8_t attribute);

// The video BIOS cursor shape (start and end scan line); 2000h hides it.
inline constexpr std::uint16_t hiddenCursorShape = 0x2000;
inline constexpr std::uint16_t normalCursorShape = 0x0607;
std::uint16_t cursorShape();
void setCursorShape(std::uint16_t shape);

// 7 when the sysop's terminal shows no colour (a monochrome adapter), else 3.
int textModeAtStart();

// While the driver holds back text it has not shown on the console yet, it
// names the function that shows it; the next console operation of any kind
// calls that function first, once. Null: nothing held.
void holdConsoleOutput(void (*show)());

// Puts the console back to its start state: blank screen in attribute 7, full
// window, cursor at the top left, normal cursor. Used by tests and start-up.
void resetConsole();

}  // namespace platform
