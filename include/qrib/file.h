// Files a door shares with the doors of other nodes (a board, a list of
// callers), and text files read by the door's reading rules. Paths are DOS
// paths or Linux ones: backslashes or slashes, an optional drive letter, any
// letter case.
//
// A SharedFile holds its file open and locked until it goes out of scope (or
// close()). The lock is a flock lock: it belongs to the open file, holds
// against every other process that asks for it, and goes with the file, so a
// door that dies never leaves it taken. It is advisory: it binds only those
// who lock.
#pragma once

#include "qrib/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qrib {

class Door;

enum class Lock {
  shared,     // for reading; many may hold it, never beside an exclusive one
  exclusive,  // for reading and appending; the file is created when missing
};

class SharedFile {
 public:
  // Opens the file and tries its lock once; never waits. Error busy when
  // another process holds the lock (Door::openShared waits for it). When the
  // file is renamed over meanwhile, the file the path names now is opened, so
  // the lock is always on the file the path names.
  static Result<SharedFile> tryOpen(std::string_view path, Lock lock);

  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  // Closes the file, which lets the lock go; close() reports an error.
  ~SharedFile();

  // Appends all bytes with one write (exclusive lock only); a short write is
  // an error.
  Result<> append(std::string_view bytes);
  Result<std::int64_t> size();
  // Up to count bytes from offset on; fewer at the end of the file.
  Result<std::string> readAt(std::int64_t offset, std::size_t count);
  Result<> truncate(std::int64_t size);
  // Waits until the file's data is on the disk.
  Result<> sync();
  // Drops the first cut bytes, keeping the rest, as one replacement that
  // keeps the file's owner, group, permissions and extended attributes (or in
  // place, for a file with several links or whose rights a new file could
  // not be given). path is the one the file was opened by.
  Result<> cutFront(std::string_view path, std::int64_t cut);
  // Lets the lock go; the file stays open (a reader that noted the size
  // reads on without holding anyone up).
  Result<> unlock();
  Result<> close();

 private:
  friend class TextFile;
  friend class Door;
  explicit SharedFile(int fd) : fd_(fd) {}
  // tryOpen, trying the lock again for up to ms milliseconds.
  static Result<SharedFile> openWithin(std::string_view path, Lock lock, int ms);
  int fd_ = -1;
};

// Whether an append would be taken now, found without writing, locking or
// creating anything (so it never waits): the error the append would meet.
Result<> probeAppend(std::string_view path);
// True when the file has the append-only attribute (chattr +a): appends are
// taken, but nothing can be cut from it or renamed over it.
bool appendOnly(std::string_view path);

// A text file read by the door's reading rules, the same rules as the
// driver's configuration and drop files:
// - a line ends at CR LF, at CR, or at a lone LF;
// - the byte 26 ends the file: nothing after it is read;
// - a line takes at most its limit and skips the rest of its line;
// - a number skips blanks and line ends, then takes decimal with an optional
//   sign, or "$" and hexadecimal digits, in signed 32 bits; the rest of its
//   line is skipped. A number that does not parse is 0 and an error, after
//   which every read gives empty text and 0;
// - reading past the end gives empty text and 0 without error.
// Lines are code page 437 bytes as the file holds them (toUtf8 converts).
class TextFile {
 public:
  static Result<TextFile> open(std::string_view path);
  // The first length bytes of a shared file, from its start, read by the
  // same rules; the file stays open (and is closed by its owner, who keeps
  // it while this reads). Bytes another process adds after them are not read.
  static TextFile reading(SharedFile& file, std::int64_t length);

  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  ~TextFile();

  // Skips a UTF-8 byte-order mark at the very start, as editors write it.
  void skipByteOrderMark();
  std::string line(std::size_t limit = 255);
  // The same into a string the caller keeps, whose storage is used again:
  // line after line of a long file costs no allocation each.
  void line(std::string& into, std::size_t limit = 255);
  std::int32_t number();
  bool atEnd();
  // The first failure (a read error, a malformed number), or ok.
  Result<> status() const;
  // Closes the file (one read from a shared file is let go); the value is
  // then at its end.
  Result<> close();
  // The bytes taken so far, line ends included.
  std::int64_t taken() const;
  // The line the next byte is on, and the text and line of the last number.
  std::int32_t lineNumber() const;
  const std::string& numberText() const;
  std::int32_t numberLine() const;

  struct State;

 private:
  explicit TextFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qrib
