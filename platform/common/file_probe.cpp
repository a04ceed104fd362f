// Whether a file could be read or appended to, found without writing,
// locking or creating anything.
#include "platform/file_probe.h"

#include "internal.h"
#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The directory a path's file is in.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Opens the file with flags and closes it at once. A missing file, when
// creatable, is one its directory lets this user add (as the write that
// creates it would need); nothing is created. With oneLink, a file with a
// second link is refused, as the log's writes refuse it.
int probe(const std::string& path, int flags, bool creatable, bool oneLink, std::string& reason) {
  reason.clear();
  if (!symlinkTrusted(path)) {
    reason = "it is a symbolic link another user owns";
    return dosError::accessDenied;
  }
  int handle;
  do handle = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    int err = errno;
    if (err == ENOENT && creatable) {
      if (faccessat(AT_FDCWD, directoryOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0) return 0;
      err = errno;
      reason = "it does not exist, and its directory takes no new file: " + std::string(std::strerror(err));
      return dosErrorFromErrno(err);
    }
    reason = std::strerror(err);
    return dosErrorFromErrno(err);
  }
  struct stat info{};
  int error = 0;
  if (fstat(handle, &info) != 0) {
    reason = std::strerror(errno);
    error = dosErrorFromErrno(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
    error = dosError::accessDenied;
  } else if (oneLink && info.st_nlink > 1) {
    reason = "it has more than one link";
    error = dosError::accessDenied;
  }
  close(handle);
  return error;
}

}  // namespace

int probeAppend(std::string_view dosPath, std::string& reason) {
  if (dosPath.empty()) {
    reason = std::strerror(ENOENT);
    return dosError::fileNotFound;
  }
  // Reading too: the save reads the board's end before it appends.
  return probe(resolveDosPath(dosPath), O_RDWR | O_APPEND, true, false, reason);
}

bool appendOnlyFile(std::string_view dosPath) {
  if (dosPath.empty()) return false;
  const std::string path = resolveDosPath(dosPath);
  int handle;
  do handle = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  int flags = 0;
  struct stat info{};
  // Only a regular file is asked: the ioctl means other things to devices.
  const bool appendOnly =
      fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags & FS_APPEND_FL) != 0;
  close(handle);
  return appendOnly;
}

int readFailure(std::string_view dosPath, std::string& reason) {
  if (dosPath.empty()) {
    reason = std::strerror(ENOENT);
    return dosError::fileNotFound;
  }
  return probe(resolveDosPath(dosPath), O_RDONLY, false, false, reason);
}

bool probeLogAppend(const std::string& path, bool& exists, std::string& reason) {
  struct stat info{};
  exists = lstat(path.c_str(), &info) == 0;
  return probe(path, O_WRONLY | O_APPEND | O_NOFOLLOW, true, true, reason) == 0;
}

}  // namespace platform
