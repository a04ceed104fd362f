// The board file.
#include "app/board_file.h"

#include "app/board_settings.h"
#include "qrib/door.h"

#include <algorithm>
#include <string>

namespace qrib {

std::int32_t entriesShown = 0;
ListedBoard listedBoard;

namespace {

constexpr char endOfFileMark = 26;
constexpr std::string_view lineEnd = "\r\n";
// The listing reads the board this many bytes at a time, whatever its size.
constexpr std::size_t listingBufferSize = 65536;
// Steps of the wait for a board another node holds: short enough that a key
// or a hang-up is noticed at once, long enough to cost nothing.
constexpr int boardRetryMs = 250;
constexpr int ticksPerSecond = 18;

// FNV-1a, 64 bits: enough to tell whether the bytes a visit listed are still
// the front of the board.
constexpr std::uint64_t hashStart = 14695981039346656037ull;
constexpr std::uint64_t hashPrime = 1099511628211ull;

std::uint64_t hashBytes(std::uint64_t hash, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * hashPrime;
  return hash;
}

// An input or output error on the board: the program ends with its number.
// The lock goes with the descriptor.
[[noreturn]] void boardFailure(int fd, int error, std::string_view operation) {
  if (fd >= 0) platform::closeFile(fd);
  platform::runtimeError(error, operation, boardFileName);
}

void closeBoard(int fd) {
  if (const int error = platform::closeFile(fd); error != 0) platform::runtimeError(error, "closing", boardFileName);
}

struct BoardHold {
  int fd = -1;          // the board, locked
  int error = 0;        // it could not be opened
  bool gaveUp = false;  // another node held it past the bound
};

// Opens the board and takes its lock, the shared one or the exclusive one.
// While another node holds it, waits in short steps through the driver's
// input wait, so that a hang-up, a signal, the end of the caller's time and
// the sysop's keys are acted on as in any other wait; after boardWaitSeconds
// gives up.
BoardHold holdBoard(bool exclusive, std::string_view whatIsGivenUp) {
  BoardHold hold;
  std::uint16_t lastTick = platform::tickCount();
  int waitedTicks = 0;
  for (;;) {
    bool busy = false;
    hold.error = exclusive ? platform::tryOpenLockedForAppend(boardFileName, hold.fd, busy)
                           : platform::tryOpenLockedForReading(boardFileName, hold.fd, busy);
    if (hold.error != 0 || !busy) return hold;
    if (waitedTicks >= boardWaitSeconds * ticksPerSecond) {
      platform::reportToStderr(std::string(boardFileName) + ": held by another node for " +
                               std::to_string(boardWaitSeconds) + " s; " + std::string(whatIsGivenUp) + "\n");
      hold.gaveUp = true;
      return hold;
    }
    if (platform::keyPressed()) door::readLocalKey();  // a sysop key works; a plain key is dropped
    if (door::remoteVisit() && !door::carrierPresent()) door::endForCarrierLoss();
    if (door::minutesRemaining() < 1) door::endForTimeUsedUp();
    platform::waitForInput(boardRetryMs);
    const std::uint16_t now = platform::tickCount();
    waitedTicks += static_cast<std::uint16_t>(now - lastTick);  // the counter wraps
    lastTick = now;
  }
}

// The board as the listing reads it: up to the size it had under the lock,
// a buffer at a time, by the text-file rules (a line ends at CR, CR LF or a
// lone LF; a byte 26 ends the board; reading past the end gives empty lines).
struct BoardReader {
  int fd = -1;
  std::int64_t next = 0;   // file offset of the next read
  std::int64_t size = 0;   // the board's size under the lock
  std::int64_t taken = 0;  // bytes of the board the listing has taken
  std::array<char, listingBufferSize> buffer{};
  std::size_t start = 0;
  std::size_t end = 0;
  bool ended = false;
  int error = 0;
  bool hashing = true;
  std::uint64_t hash = hashStart;
};

void fill(BoardReader& board) {
  std::size_t got = 0;
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(board.size - board.next, listingBufferSize));
  if (want == 0) {
    board.ended = true;
    return;
  }
  if (const int error = platform::readFileAt(board.fd, board.next, board.buffer.data(), want, got); error != 0) {
    board.error = error;
    return;
  }
  if (got == 0) board.ended = true;  // shorter than under the lock: what is there is the board
  board.next += static_cast<std::int64_t>(got);
  board.start = 0;
  board.end = got;
}

// The next byte without taking it, or -1 at the end of the board.
int peek(BoardReader& board) {
  if (board.ended || board.error != 0) return -1;
  if (board.start == board.end) fill(board);
  if (board.ended || board.error != 0) return -1;
  const char c = board.buffer[board.start];
  if (c == endOfFileMark) {
    board.ended = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

void take(BoardReader& board, std::size_t count) {
  if (board.hashing) board.hash = hashBytes(board.hash, board.buffer.data() + board.start, count);
  board.start += count;
  board.taken += static_cast<std::int64_t>(count);
}

std::string readLine(BoardReader& board, std::size_t limit) {
  std::string line;
  while (peek(board) >= 0) {
    const char* const begin = board.buffer.data() + board.start;
    const char* const end = board.buffer.data() + board.end;
    const char* const stop =
        std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n' || c == endOfFileMark; });
    const auto length = static_cast<std::size_t>(stop - begin);
    line.append(begin, std::min(length, limit - std::min(limit, line.size())));
    take(board, length);
    if (stop != end) break;
  }
  const int c = peek(board);
  if (c == '\n') {
    take(board, 1);
  } else if (c == '\r') {
    take(board, 1);
    if (peek(board) == '\n') take(board, 1);
  }
  return line;
}

void showEntry(const BoardEntry& entry) {
  door::setColor(boardSettings.entryColor, 0);
  for (const std::string& line : entry.lines) door::writeLine(line);
  door::setColor(boardSettings.authorColor, 0);
  door::writeLine(entry.author);
  door::setColor(boardSettings.separatorColor, 0);
  door::writeLine(separatorLine());
}

// Cuts the board at the first byte 26 within its last bytes; returns the
// size the board has then.
std::int64_t cutEndMark(int fd) {
  std::int64_t size = 0;
  if (const int error = platform::fileSize(fd, size); error != 0) boardFailure(fd, error, "reading");
  const std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(endMarkSearchLength));
  char tail[endMarkSearchLength];
  std::size_t got = 0;
  if (const int error = platform::readFileAt(fd, from, tail, static_cast<std::size_t>(size - from), got); error != 0)
    boardFailure(fd, error, "reading");
  const char* mark = std::find(tail, tail + got, endOfFileMark);
  if (mark == tail + got) return size;
  const std::int64_t cut = from + (mark - tail);
  if (const int error = platform::truncateFile(fd, cut); error != 0) boardFailure(fd, error, "writing");
  return cut;
}

void appendLocked(int fd, const BoardEntry& entry) {
  const std::int64_t sizeBefore = cutEndMark(fd);
  std::string bytes;
  for (const std::string& line : entry.lines) (bytes += storableText(line)) += lineEnd;
  (bytes += storableText(entry.author)) += lineEnd;
  // One write of the whole entry; should the disk fill part way, the board
  // goes back to its size before, so it never holds a torn entry.
  int error = platform::writeFile(fd, bytes);
  if (error == 0) error = platform::syncFile(fd);
  if (error != 0) {
    platform::truncateFile(fd, sizeBefore);
    boardFailure(fd, error, "writing");
  }
}

// True when the board's first length bytes are still the ones listed.
bool stillListed(int fd, const ListedBoard& listed) {
  std::int64_t size = 0;
  if (const int error = platform::fileSize(fd, size); error != 0) boardFailure(fd, error, "reading");
  if (size < listed.length) return false;
  std::uint64_t hash = hashStart;
  char buffer[4096];
  for (std::int64_t at = 0; at < listed.length;) {
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(listed.length - at, sizeof buffer));
    if (const int error = platform::readFileAt(fd, at, buffer, want, got); error != 0) boardFailure(fd, error, "reading");
    if (got == 0) return false;
    hash = hashBytes(hash, buffer, got);
    at += static_cast<std::int64_t>(got);
  }
  return hash == listed.hash;
}

// The entries the board holds after its first bytes, for the trim's log
// line: its lines by the text-file rules (CR, CR LF or a lone LF ends one; a
// byte 26 ends the board), an entry begun counting as one.
std::int32_t entriesAfter(int fd, std::int64_t from) {
  std::int64_t size = 0;
  if (const int error = platform::fileSize(fd, size); error != 0) boardFailure(fd, error, "reading");
  std::int64_t lines = 0;
  bool inLine = false;
  bool afterCr = false;
  char buffer[4096];
  for (std::int64_t at = from; at < size;) {
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - at, sizeof buffer));
    if (const int error = platform::readFileAt(fd, at, buffer, want, got); error != 0) boardFailure(fd, error, "reading");
    if (got == 0) break;
    at += static_cast<std::int64_t>(got);
    for (std::size_t i = 0; i < got; ++i) {
      const char c = buffer[i];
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

void listBoard() {
  door::clearScreen();
  entriesShown = 0;
  listedBoard = ListedBoard{};
  // The shared lock is held only while the size is noted and the first
  // buffer read: an append is one write under the lock and a trim renames a
  // new file over the board, so the bytes up to that size stay as they were
  // on this descriptor whatever happens to the name. The caller, who may
  // take minutes over a large board, never holds up another node's save.
  const BoardHold hold = holdBoard(false, "board not listed");
  if (hold.gaveUp) {
    door::logEvent("board not listed: the board was held by another node");
    door::writeLine(boardBusyText);
    return;
  }
  if (hold.error != 0) return;
  static BoardReader board;  // the buffer is large for the stack
  board = BoardReader{};
  board.fd = hold.fd;
  if (const int error = platform::fileSize(board.fd, board.size); error != 0) boardFailure(board.fd, error, "reading");
  fill(board);
  if (const int error = platform::unlockFile(board.fd); error != 0) boardFailure(board.fd, error, "reading");

  // Each entry is shown as soon as it is read; a read error ends the program
  // after the entries read before it.
  BoardEntry entry;
  while (peek(board) >= 0) {
    // Past the third entry the trim will not run: the bytes need no hash.
    if (entriesShown == entriesBeforeTrim) board.hashing = false;
    for (std::string& line : entry.lines) line = readLine(board, entryLineLength);
    entry.author = readLine(board, listedAuthorLength);
    if (board.error != 0) break;
    showEntry(entry);
    ++entriesShown;
  }
  if (board.error != 0) boardFailure(board.fd, board.error, "reading");
  closeBoard(board.fd);
  if (entriesShown == entriesBeforeTrim) listedBoard = {true, board.taken, board.hash};
}

bool appendEntry(const BoardEntry& entry) {
  const BoardHold hold = holdBoard(true, "entry not saved");
  if (hold.gaveUp) return false;
  if (hold.error != 0) platform::runtimeError(hold.error, "opening", boardFileName);
  appendLocked(hold.fd, entry);
  closeBoard(hold.fd);
  return true;
}

void trimBoard() {
  const ListedBoard listed = listedBoard;
  listedBoard = ListedBoard{};
  if (!listed.trimmable) return;
  const BoardHold hold = holdBoard(true, "board not trimmed");
  if (hold.gaveUp) {
    door::logEvent("board not trimmed: the board was held by another node");
    return;
  }
  if (hold.error != 0) platform::runtimeError(hold.error, "opening", boardFileName);
  // Bytes no longer at the front were removed by another node's trim since
  // this visit listed them: nothing is removed then.
  if (stillListed(hold.fd, listed)) {
    const std::int32_t left = entriesAfter(hold.fd, listed.length);
    const int error = platform::cutFileFront(boardFileName, hold.fd, listed.length);
    if (error == platform::dosError::fileExists) {
      // Every name the trim's new file may take is taken (another user may
      // have made them): the entry is saved, the board is only left long.
      closeBoard(hold.fd);
      door::logEvent("board not trimmed: every name for its new file is taken");
      platform::reportToStderr("qrib: the board was not trimmed: every name for its new file is taken\n");
      return;
    }
    if (error != 0) boardFailure(hold.fd, error, "trimming");
    door::logEvent("board trimmed: " + std::to_string(entriesBeforeTrim) + " entries removed, " +
                   std::to_string(left) + (left == 1 ? " entry left" : " entries left"));
  }
  closeBoard(hold.fd);
}

}  // namespace qrib
