// Files by descriptor, with DOS error numbers.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

int openFile(std::string_view dosPath, OpenMode mode, int& fd) {
  fd = -1;
  if (dosPath.empty()) return dosError::fileNotFound;
  const std::string path = resolveDosPath(dosPath);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::read:
      flags |= O_RDONLY;
      break;
    case OpenMode::readWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::append:
      flags |= O_WRONLY | O_APPEND | O_CREAT;
      break;
    case OpenMode::create:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  do fd = open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return dosErrorFromErrno(errno);
  return 0;
}

int readFile(int fd, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  ssize_t n;
  do n = read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return dosErrorFromErrno(errno, IoDirection::read);
  got = static_cast<std::size_t>(n);
  return 0;
}

int writeFile(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dosErrorFromErrno(errno, IoDirection::write);
    if (n == 0) return dosError::diskWriteError;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int closeFile(int fd) {
  if (fd < 0) return dosError::invalidHandle;
  // Linux releases the descriptor even when close reports an error; EINTR
  // must not be retried.
  if (close(fd) != 0 && errno != EINTR) return dosErrorFromErrno(errno, IoDirection::write);
  return 0;
}

}  // namespace platform
