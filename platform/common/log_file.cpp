// The shared log file.
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// rw for the sysop, r for the sysop's group: a log names callers.
constexpr mode_t logFileMode = 0640;

// A line written only in part is taken back, so that the next reader (and
// the next line) finds the log ending on a whole line: cut off again while
// nothing was appended behind it, else ended with a newline.
void undoTornLine(int fd, ssize_t written) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat info{};
  if (end >= written && fstat(fd, &info) == 0 && info.st_size == end && ftruncate(fd, end - written) == 0) return;
  ssize_t ended = -1;
  do ended = write(fd, "\n", 1);
  while (ended < 0 && errno == EINTR);
}

}  // namespace

bool appendLogLine(const std::string& path, std::string_view line, std::string& error) {
  std::string bytes(line.substr(0, maxLogLineBytes - 1));
  bytes += '\n';
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                      logFileMode);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info{};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok) {
    error = "not a regular file";
  } else if (info.st_nlink > 1) {
    // A hard link another user made would have the door append, with its
    // own rights, to a file of theirs choosing.
    ok = false;
    error = "it has more than one link";
  } else {
    ssize_t written = -1;
    do written = write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    ok = written == static_cast<ssize_t>(bytes.size());
    if (!ok) error = written < 0 ? std::strerror(errno) : "short write";
    if (written > 0 && !ok) undoTornLine(fd, written);
  }
  close(fd);
  return ok;
}

}  // namespace platform
