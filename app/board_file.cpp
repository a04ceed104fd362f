// The board file.
#include "app/board_file.h"

#include "app/visit.h"
#include "qrib/qrib.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace graffiti {
namespace {

constexpr char endOfFileMark = 26;
constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view boardName = boardFileName;

// FNV-1a, 64 bits: enough to tell whether the bytes a visit listed are still
// the front of the board.
constexpr std::uint64_t hashStart = 14695981039346656037ull;
constexpr std::uint64_t hashPrime = 1099511628211ull;

std::uint64_t hashBytes(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * hashPrime;
  return hash;
}

// The value of a file operation on the board, or the program ends with its
// error. The lock goes with the file.
template <typename T>
T valueOr(Visit& visit, qrib::Result<T> result, std::string_view operation) {
  if (!result) visit.door.fail(result.error(), operation, boardName);
  return std::move(result.value());
}

void check(Visit& visit, qrib::Result<> result, std::string_view operation) {
  if (!result) visit.door.fail(result.error(), operation, boardName);
}

void closeBoard(Visit& visit, qrib::SharedFile& board) { check(visit, board.close(), "closing"); }

// The board opened with the shared or the exclusive lock. While another node
// holds it the door waits with the driver's checks (a hang-up, a signal, the
// end of the caller's time and the sysop's keys are acted on as in any other
// wait); after boardWaitSeconds it gives up: the error is busy.
qrib::Result<qrib::SharedFile> holdBoard(Visit& visit, qrib::Lock lock, std::string_view whatIsGivenUp) {
  qrib::Result<qrib::SharedFile> board =
      visit.door.openShared(boardName, lock, std::chrono::seconds(boardWaitSeconds));
  if (!board && board.error().kind() == qrib::ErrorKind::busy)
    visit.door.tellSysop(std::string(boardName) + ": held by another node for " + std::to_string(boardWaitSeconds) +
                         " s; " + std::string(whatIsGivenUp) + "\n");
  return board;
}

bool heldElsewhere(const qrib::Result<qrib::SharedFile>& board) {
  return !board && board.error().kind() == qrib::ErrorKind::busy;
}

void showEntry(Visit& visit, const BoardEntry& entry) {
  qrib::Door& door = visit.door;
  door.color(visit.settings.entryColor, 0);
  for (const std::string& line : entry.lines) door.writeLineCp437(line);
  door.color(visit.settings.authorColor, 0);
  door.writeLineCp437(entry.author);
  door.color(visit.settings.separatorColor, 0);
  door.writeLineCp437(separatorLine());
}

// Cuts the board at the first byte 26 within its last bytes; returns the
// size the board has then.
std::int64_t cutEndMark(Visit& visit, qrib::SharedFile& board) {
  const std::int64_t size = valueOr(visit, board.size(), "reading");
  const std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(endMarkSearchLength));
  const std::string tail = valueOr(visit, board.readAt(from, static_cast<std::size_t>(size - from)), "reading");
  const std::size_t mark = tail.find(endOfFileMark);
  if (mark == std::string::npos) return size;
  const std::int64_t cut = from + static_cast<std::int64_t>(mark);
  check(visit, board.truncate(cut), "writing");
  return cut;
}

void appendLocked(Visit& visit, qrib::SharedFile& board, const BoardEntry& entry) {
  const std::int64_t sizeBefore = cutEndMark(visit, board);
  std::string bytes;
  for (const std::string& line : entry.lines) (bytes += storableText(line)) += lineEnd;
  (bytes += storableText(entry.author)) += lineEnd;
  // One write of the whole entry; should the disk fill part way, the board
  // goes back to its size before, so it never holds a torn entry.
  qrib::Result<> written = board.append(bytes);
  if (written) written = board.sync();
  if (!written) {
    (void)board.truncate(sizeBefore);
    visit.door.fail(written.error(), "writing", boardName);
  }
}

// How much of the board is read at a time where the listing's rules do not
// apply (the trim's checks).
constexpr std::size_t chunkSize = 4096;

// True when the board's first length bytes are still the ones listed.
bool stillListed(Visit& visit, qrib::SharedFile& board, const ListedBoard& listed) {
  if (valueOr(visit, board.size(), "reading") < listed.length) return false;
  std::uint64_t hash = hashStart;
  for (std::int64_t at = 0; at < listed.length;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(listed.length - at, chunkSize));
    const std::string bytes = valueOr(visit, board.readAt(at, want), "reading");
    if (bytes.empty()) return false;
    hash = hashBytes(hash, bytes);
    at += static_cast<std::int64_t>(bytes.size());
  }
  return hash == listed.hash;
}

// The entries the board holds after its first bytes, for the trim's log
// line: its lines by the text-file rules, an entry begun counting as one.
std::int32_t entriesAfter(Visit& visit, qrib::SharedFile& board, std::int64_t from) {
  const std::int64_t size = valueOr(visit, board.size(), "reading");
  std::int64_t lines = 0;
  bool inLine = false;
  bool afterCr = false;
  for (std::int64_t at = from; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - at, chunkSize));
    const std::string bytes = valueOr(visit, board.readAt(at, want), "reading");
    if (bytes.empty()) break;
    at += static_cast<std::int64_t>(bytes.size());
    for (const char c : bytes) {
      if (c == endOfFileMark) {
        at = size;
        break;
      }
      if (c == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = c == '\r';
      if (c == '\r' || c == '\n') {
        ++lines;
        inLine = false;
      } else {
        inLine = true;
      }
    }
  }
  if (inLine) ++lines;
  constexpr std::int64_t linesPerEntry = textLinesPerEntry + 1;
  return static_cast<std::int32_t>((lines + linesPerEntry - 1) / linesPerEntry);
}

}  // namespace

std::string separatorLine() { return std::string(separatorLength, separatorChar); }

std::string storableText(std::string_view text) {
  std::string stored;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127 && stored.size() < entryLineLength) stored += c;
  }
  return stored;
}

void listBoard(Visit& visit) {
  qrib::Door& door = visit.door;
  door.clearScreen();
  visit.entriesShown = 0;
  visit.listed = ListedBoard{};
  // The shared lock is held only while the size is noted and the first
  // buffer read: an append is one write under the lock and a trim renames a
  // new file over the board, so the bytes up to that size stay as they were
  // on this descriptor whatever happens to the name. The caller, who may
  // take minutes over a large board, never holds up another node's save.
  qrib::Result<qrib::SharedFile> held = holdBoard(visit, qrib::Lock::shared, "board not listed");
  if (heldElsewhere(held)) {
    door.log("board not listed: the board was held by another node");
    door.writeLine(boardBusyText);
    return;
  }
  if (!held) return;
  qrib::SharedFile& file = held.value();
  const std::int64_t size = valueOr(visit, file.size(), "reading");
  qrib::TextFile board = qrib::TextFile::reading(file, size);
  const bool empty = board.atEnd();  // the first buffer, read under the lock
  check(visit, file.unlock(), "reading");

  // Each entry is shown as soon as it is read; a read error ends the program
  // after the entries read before it.
  BoardEntry entry;
  while (!empty && !board.atEnd()) {
    for (std::string& line : entry.lines) board.line(line, entryLineLength);
    board.line(entry.author, listedAuthorLength);
    if (!board.status()) break;
    showEntry(visit, entry);
    ++visit.entriesShown;
  }
  check(visit, board.status(), "reading");
  if (visit.entriesShown == entriesBeforeTrim) {
    // The bytes of the three entries, hashed for the trim: as this
    // descriptor has them, they are still the bytes listed.
    const std::int64_t taken = board.taken();
    const std::string listedBytes = valueOr(visit, file.readAt(0, static_cast<std::size_t>(taken)), "reading");
    visit.listed = {true, taken, hashBytes(hashStart, listedBytes)};
  }
  closeBoard(visit, file);
}

bool appendEntry(Visit& visit, const BoardEntry& entry) {
  qrib::Result<qrib::SharedFile> held = holdBoard(visit, qrib::Lock::exclusive, "entry not saved");
  if (heldElsewhere(held)) return false;
  if (!held) visit.door.fail(held.error(), "opening", boardName);
  appendLocked(visit, held.value(), entry);
  closeBoard(visit, held.value());
  return true;
}

void trimBoard(Visit& visit) {
  qrib::Door& door = visit.door;
  const ListedBoard listed = visit.listed;
  visit.listed = ListedBoard{};
  if (!listed.trimmable) return;
  qrib::Result<qrib::SharedFile> held = holdBoard(visit, qrib::Lock::exclusive, "board not trimmed");
  if (heldElsewhere(held)) {
    door.log("board not trimmed: the board was held by another node");
    return;
  }
  if (!held) door.fail(held.error(), "opening", boardName);
  qrib::SharedFile& board = held.value();
  // Bytes no longer at the front were removed by another node's trim since
  // this visit listed them: nothing is removed then.
  if (stillListed(visit, board, listed)) {
    const std::int32_t left = entriesAfter(visit, board, listed.length);
    const qrib::Result<> cut = board.cutFront(boardName, listed.length);
    if (!cut && cut.error().kind() == qrib::ErrorKind::exists) {
      // Every name the trim's new file may take is taken (another user may
      // have made them): the entry is saved, the board is only left long.
      closeBoard(visit, board);
      door.log("board not trimmed: every name for its new file is taken");
      door.tellSysop("qrib: the board was not trimmed: every name for its new file is taken\n");
      return;
    }
    if (!cut) door.fail(cut.error(), "trimming", boardName);
    door.log("board trimmed: " + std::to_string(entriesBeforeTrim) + " entries removed, " + std::to_string(left) +
             (left == 1 ? " entry left" : " entries left"));
  }
  closeBoard(visit, board);
}

}  // namespace graffiti
