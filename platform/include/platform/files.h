// Files named by DOS paths, and DOS error numbers.
#pragma once

#include <cstddef>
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
inline constexpr int diskReadError = 100;
inline constexpr int diskWriteError = 101;
inline constexpr int fileNotOpenForInput = 104;
inline constexpr int invalidNumericFormat = 106;
}  // namespace dosError

enum class IoDirection { read, write, other };

// The DOS error number for an errno value; direction tells EIO on read (100)
// from EIO on write (101).
int dosErrorFromErrno(int err, IoDirection direction = IoDirection::other);

// Turns a DOS path (backslashes or slashes, an optional drive letter) into a
// Linux path. A drive "X:" maps to $DOOR_DRIVE_X when set, else is dropped.
// Every component that does not exist exactly is looked up without regard to
// letter case in its directory; components not found keep their spelling.
std::string resolveDosPath(std::string_view dosPath);

// Files by descriptor. Every call returns 0 or a DOS error number; paths are
// DOS paths, resolved with resolveDosPath.
enum class OpenMode {
  read,       // existing file, reading only
  readWrite,  // existing file, reading and writing (the DOS existence test)
  append,     // writing at the end; created when missing
  create,     // writing; created or emptied
};
int openFile(std::string_view dosPath, OpenMode mode, int& fd);
// Reads up to size bytes; got is 0 at the end of the file.
int readFile(int fd, void* buffer, std::size_t size, std::size_t& got);
// Writes all bytes with one write where the system allows; a short write is
// a write error.
int writeFile(int fd, std::string_view bytes);
int closeFile(int fd);

}  // namespace platform
