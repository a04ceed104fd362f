// Dual output: every text goes to the local console (through the ANSI
// interpreter) and, on a remote visit, unchanged to the caller. Colours are
// PC text attributes turned into complete SGR sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

void writeText(std::string_view text);
void writeLine(std::string_view text);
void setColor(int foreground, int background);
void setLocalColor(int foreground, int background);
int foregroundColor();
int backgroundColor();
void clearScreen();
// What clears the caller's screen and the local window and puts the cursor at
// the top left: ESC "[2J" ESC "[H" with ANSI, else a form feed.
std::string_view screenClearText();
void moveCursor(int column, int row);
std::string colorSequence(int attribute);

}  // namespace door
