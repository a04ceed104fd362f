// The board file "Qrib.dat": entries of six lines (five typed lines and the
// author), CR LF after each line, oldest first. Listing, appending and
// trimming it. Every node of a BBS may run the door on the same file at once:
// appends and trims hold the file's lock, the listing its shared lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrib {

inline constexpr std::string_view boardFileName = "Qrib.dat";
inline constexpr int textLinesPerEntry = 5;
// Stored lines are at most 79 characters so that a listed line never wraps
// on an 80-column screen; an author line is listed up to 80.
inline constexpr std::size_t entryLineLength = 79;
inline constexpr std::size_t listedAuthorLength = 80;
// What the listing draws after each entry: 78 horizontal-line characters.
inline constexpr std::size_t separatorLength = 78;
inline constexpr char separatorChar = '\xC4';
// Appending first cuts the file at a byte 26 found within its last bytes, so
// that an end mark left by an editor does not hide the new entry.
inline constexpr std::size_t endMarkSearchLength = 128;

struct BoardEntry {
  std::array<std::string, textLinesPerEntry> lines;
  std::string author;
};

// The entries listBoard showed in this visit. Wider than a DOS word so that
// a board of many thousand entries never counts round to three.
extern std::int32_t entriesShown;

// The 78-character separator line.
std::string separatorLine();

// A line as the board stores it: no byte below 32 and no 127 (a line end or
// byte 26 would split or end the board for everyone; ESC sequences and other
// controls would clear or overwrite the entries listed before it), at most
// 79 characters.
std::string storableText(std::string_view text);

// Clears the screen, shows every entry in the settings' colours and counts
// them in entriesShown. No board file is an empty board.
void listBoard();

// Appends one entry with a single write, under the board's lock. A write that
// fails leaves the board as it was before it, and ends the program.
void appendEntry(const BoardEntry& entry);

// Cuts the board back to its last six lines (the newest entry), replacing the
// file whole, under the board's lock.
void trimBoard();

// appendEntry, then with trim also trimBoard, under one hold of the lock so
// that no other node's entry comes between the two.
void saveToBoard(const BoardEntry& entry, bool trim);

}  // namespace qrib
