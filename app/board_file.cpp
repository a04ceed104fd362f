// The board file.
#include "app/board_file.h"

#include "app/board_settings.h"
#include "driver/setup/text_file.h"
#include "driver/term/output.h"
#include "platform/files.h"
#include "platform/process.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qrib {

std::int32_t entriesShown = 0;

namespace {

constexpr char endOfFileMark = 26;
constexpr std::string_view lineEnd = "\r\n";
// The trim keeps the last three pairs of lines: the newest entry.
constexpr std::size_t pairsKept = 3;

// An input or output error on the board: the program ends with its number.
// The lock goes with the descriptor.
[[noreturn]] void boardFailure(int lockFd, int error) {
  if (lockFd >= 0) platform::closeFile(lockFd);
  platform::runtimeError(error);
}

std::string readBoardLine(door::TextFile& file, std::size_t limit, int lockFd = -1) {
  std::string line = door::readTextLine(file, limit);
  if (door::textFileFailed(file)) {
    const int error = file.error;
    door::closeTextFile(file);
    boardFailure(lockFd, error);
  }
  return line;
}

void closeBoard(door::TextFile& file, int lockFd = -1) {
  // A read error also ends the text; it is told apart here.
  const int readError = file.error;
  const int closeError = door::closeTextFile(file);
  if (readError != 0) boardFailure(lockFd, readError);
  if (closeError != 0) boardFailure(lockFd, closeError);
}

int lockBoard() {
  int fd = -1;
  if (const int error = platform::openLockedForAppend(boardFileName, fd); error != 0) platform::runtimeError(error);
  return fd;
}

// Cuts the board at the first byte 26 within its last bytes; returns the
// size the board has then.
std::int64_t cutEndMark(int fd) {
  std::int64_t size = 0;
  if (const int error = platform::fileSize(fd, size); error != 0) boardFailure(fd, error);
  const std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(endMarkSearchLength));
  char tail[endMarkSearchLength];
  std::size_t got = 0;
  if (const int error = platform::readFileAt(fd, from, tail, static_cast<std::size_t>(size - from), got); error != 0)
    boardFailure(fd, error);
  const char* mark = std::find(tail, tail + got, endOfFileMark);
  if (mark == tail + got) return size;
  const std::int64_t cut = from + (mark - tail);
  if (const int error = platform::truncateFile(fd, cut); error != 0) boardFailure(fd, error);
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
    boardFailure(fd, error);
  }
}

void trimLocked(int lockFd) {
  door::TextFile file;
  if (const int error = door::openTextFile(file, boardFileName); error != 0) boardFailure(lockFd, error);
  std::array<std::pair<std::string, std::string>, pairsKept> kept;
  std::size_t pairs = 0;
  while (!door::atEndOfText(file)) {
    std::string first = readBoardLine(file, entryLineLength, lockFd);
    std::string second = readBoardLine(file, listedAuthorLength, lockFd);
    kept[pairs % pairsKept] = {std::move(first), std::move(second)};
    ++pairs;
  }
  closeBoard(file, lockFd);

  // Exactly six lines: empty pairs stand in before the pairs read when there
  // were fewer than three.
  std::string bytes;
  for (std::size_t missing = pairs; missing < pairsKept; ++missing) (bytes += lineEnd) += lineEnd;
  for (std::size_t i = pairs > pairsKept ? pairs - pairsKept : 0; i < pairs; ++i) {
    const auto& [first, second] = kept[i % pairsKept];
    (((bytes += first) += lineEnd) += second) += lineEnd;
  }
  // A new file renamed over the board: a crash or a full disk leaves the
  // board as it was, never short.
  if (const int error = platform::replaceFile(boardFileName, bytes); error != 0) boardFailure(lockFd, error);
}

void unlockBoard(int fd) {
  if (const int error = platform::closeFile(fd); error != 0) platform::runtimeError(error);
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
  // The board is read whole under the shared lock, so no append or trim is
  // seen half done, and shown after the lock is let go: showing can wait on
  // the caller (a slow line, XOFF), and saves on other nodes must not.
  door::TextFile file;
  if (platform::openLockedForReading(boardFileName, file.fd) != 0) return;
  std::vector<BoardEntry> entries;
  while (!door::atEndOfText(file)) {
    BoardEntry& entry = entries.emplace_back();
    for (std::string& line : entry.lines) line = readBoardLine(file, entryLineLength);
    entry.author = readBoardLine(file, listedAuthorLength);
  }
  closeBoard(file);

  for (const BoardEntry& entry : entries) {
    door::setColor(boardSettings.entryColor, 0);
    for (const std::string& line : entry.lines) door::writeLine(line);
    door::setColor(boardSettings.authorColor, 0);
    door::writeLine(entry.author);
    door::setColor(boardSettings.separatorColor, 0);
    door::writeLine(separatorLine());
    ++entriesShown;
  }
}

void saveToBoard(const BoardEntry& entry, bool trim) {
  const int fd = lockBoard();
  appendLocked(fd, entry);
  if (trim) trimLocked(fd);
  unlockBoard(fd);
}

void appendEntry(const BoardEntry& entry) { saveToBoard(entry, false); }

void trimBoard() {
  const int fd = lockBoard();
  trimLocked(fd);
  unlockBoard(fd);
}

}  // namespace qrib
