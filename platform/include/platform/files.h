// Files named by DOS paths, and DOS error numbers. What a door uses itself
// (the DOS error numbers, writing and closing, the shared file's locked
// opens, reads, writes, truncation and cut) is declared in platform/shared_files.h.
#pragma once

#include "platform/shared_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class IoDirection { read, write, other };

// The DOS error number for an errno value; direction tells EIO on read (100)
// from EIO on write (101).
// The number is also noted as the last failure, with the system's reason.
int dosErrorFromErrno(int err, IoDirection direction = IoDirection::other);

// Why the last failing call of the file layer failed. systemError is its
// errno (0 when the door itself refused, such as for a file that is not a
// regular file); reason is the system's text for it ("Permission denied")
// or the door's own ("not a regular file").
struct FileFailure {
  int dosError = 0;
  int systemError = 0;
  std::string reason;
};
const FileFailure& lastFileFailure();
// Notes a failure that has no errno; returns dosErrorNumber.
int noteFileFailure(int dosErrorNumber, std::string_view reason);
// The reason of the last failure when it ended in this DOS error number, else
// the DOS error's own text ("access denied").
std::string failureReason(int dosErrorNumber);
// The last failure was that the file, or a directory on its path, does not
// exist: the failure DOS reports as "not found".
bool lastFailureWasMissingFile();

// The variable DOOR_DRIVE_X for a DOS path that begins with the drive "X:"
// when that variable is not set (the drive is then dropped and the path
// taken from the current directory's root); empty for any other path.
std::string unresolvedDriveVariable(std::string_view dosPath);

// Turns a DOS path (backslashes or slashes, an optional drive letter) into a
// Linux path. A drive "X:" maps to $DOOR_DRIVE_X when set, else is dropped.
// Every component that does not exist exactly is looked up without regard to
// letter case in its directory; components not found keep their spelling.
std::string resolveDosPath(std::string_view dosPath);

// Files by descriptor. Every call returns 0 or a DOS error number; paths are
// DOS paths, resolved with resolveDosPath.
enum class OpenMode {
  read,       // existing file, reading only
  readWrite,  // existing file, reading and writing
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
