// Files a door shares with the doors of other nodes (a board, a list of
// callers), by descriptor, and the DOS error numbers every call returns: 0,
// or the number that platform::runtimeError reports. Paths are DOS paths
// (backslashes or slashes, an optional drive letter, any letter case).
//
// The lock is a flock lock: it belongs to the open file, holds against every
// other process that asks for it, and goes with the descriptor, so a door that
// dies never leaves it taken. It is advisory: it binds only those who lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// DOS error numbers as the driver reports them.
namespace dosError {
inline constexpr int fileNotFound = 2;
inline constexpr int pathNotFound = 3;
inline constexpr int tooManyOpenFiles = 4;
inline constexpr int accessDenied = 5;
inline constexpr int invalidHandle = 6;
inline constexpr int fileExists = 80;
inline constexpr int diskReadError = 100;
inline constexpr int diskWriteError = 101;
inline constexpr int fileNotOpenForInput = 104;
inline constexpr int invalidNumericFormat = 106;
}  // namespace dosError

// Opens a file and locks it. Exclusive: for reading and appending (created
// when missing), with the exclusive lock. Otherwise for reading (a missing
// file is not created), with the shared lock, which many may hold at once but
// not while one holds the exclusive lock: a reader sees no append or
// replacement half done. When the file was renamed over while this one
// waited, the lock is on a file that no longer has the name: it is let go and
// the file now named is opened and locked, so the lock is always on the file
// the path names. Closing fd releases it.
//
// The lock is tried, then tried again every millisecond for up to ms
// milliseconds (blocking the door that long, with no checks: for a moment
// shorter than any check's interval; 0 tries once and never waits). When
// another process still holds it, busy is set and fd is -1, and the call
// returns 0.
int openLockedWithin(std::string_view dosPath, bool exclusive, int ms, int& fd, bool& busy);
// Lets the lock go while the descriptor stays open: a reader that has noted
// the size under the shared lock reads on without holding anyone up.
int unlockFile(int fd);

// Writes all bytes with one write where the system allows; a short write is
// a write error.
int writeFile(int fd, std::string_view bytes);
int fileSize(int fd, std::int64_t& size);
// Reads up to size bytes from offset on, without moving the file position;
// got is 0 at the end of the file.
int readFileAt(int fd, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got);
int truncateFile(int fd, std::int64_t size);
// Waits until the file's data is on the disk.
int syncFile(int fd);
// Drops the first cut bytes of a file that fd (the lock holder's descriptor)
// has open and dosPath names, keeping the rest. It writes a new file and
// renames it over the old, after giving it the old file's owner, group,
// permission bits and extended attributes (POSIX ACLs among them); a file
// with several hard links, or one whose rights the new file could not be
// given, is cut in place instead (its bytes moved to the front, then
// truncated and synced), so that it stays the one file all its names share.
// New files of replacements whose process is gone are removed first.
int cutFileFront(std::string_view dosPath, int fd, std::int64_t cut);
int closeFile(int fd);

// Whether a save could append to the file now, found without writing,
// locking or creating anything (so it never waits on another node's lock):
// an existing file is opened for reading and appending, as a save opens it,
// and closed at once; a missing one the save would create, so its directory
// must let this user add a file. 0, or the DOS error number the save would
// meet, with the system's reason ("Permission denied", "Is a directory").
int probeAppend(std::string_view dosPath, std::string& reason);
// True when the file has the append-only attribute (chattr +a): appends are
// taken, but nothing can be cut from it or renamed over it (a trim fails).
bool appendOnlyFile(std::string_view dosPath);

}  // namespace platform
