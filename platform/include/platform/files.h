// Files named by DOS paths, and DOS error numbers. What a door uses itself
// (the DOS error numbers, writing and closing, the shared file's locked
// opens, reads, writes, truncation and cut) is declared in qrib/files.h.
#pragma once

#include "qrib/files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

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

// Gives a file new contents with no moment at which it is short, torn or
// missing: the bytes go to a new file beside the real file (symbolic links
// followed), with the old file's permission bits; it is synced and renamed
// over the old name, and the directory is synced. On a failure before the
// rename the old file is untouched and the new one removed.
int replaceFile(std::string_view dosPath, std::string_view bytes);

}  // namespace platform
