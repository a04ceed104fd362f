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

namespace graffiti {

struct Visit;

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

// What the listing of a visit read, for the trim (Visit::listed): the trim removes these
// bytes (the three entries shown) and nothing else, and only while they still
// stand at the front of the board, so an entry another node saved after this
// listing, or a trim another node made meanwhile, is never undone.
// The visit that listed exactly this many entries trims the board after its
// save: once started, a board shows one to three entries.
inline constexpr std::int32_t entriesBeforeTrim = 3;

struct ListedBoard {
  bool trimmable = false;   // exactly three entries were shown
  std::int64_t length = 0;  // bytes of the board the listing took
  std::uint64_t hash = 0;   // of those bytes
};

// How long a listing or a save waits while another node holds the board: a
// save takes milliseconds, so a node that holds it this long has stopped (a
// signal, a debugger, a hung network file system). The caller is then told,
// the entry is not saved, and the wait is reported on standard error.
inline constexpr int boardWaitSeconds = 30;
// What the caller is told then, in place of the board or of the quip.
inline constexpr std::string_view boardBusyText = "The wall of the Qrib is busy just now; please try again later.";
inline constexpr std::string_view entryNotSavedText = "The wall stayed busy: your mark could not be saved.";

// The 78-character separator line.
std::string separatorLine();

// A line as the board stores it: no byte below 32 and no 127 (a line end or
// byte 26 would split or end the board for everyone; ESC sequences and other
// controls would clear or overwrite the entries listed before it), at most
// 79 characters.
std::string storableText(std::string_view text);

// Clears the screen, shows every entry in the settings' colours and counts
// them in visit.entriesShown; notes visit.listed. A board that cannot be opened
// (missing, a directory, not a regular file) is an empty board. Memory stays
// the same for any size of board.
void listBoard(Visit& visit);

// Appends one entry with a single write, under the board's lock, and syncs
// it. A write that fails leaves the board as it was before it, and ends the
// program. False when the board stayed held by another node too long: the
// entry is not saved.
bool appendEntry(Visit& visit, const BoardEntry& entry);

// Removes from the board the entries this visit listed (see ListedBoard),
// under the board's lock; the newest entry and any saved since stay.
void trimBoard(Visit& visit);

}  // namespace graffiti
