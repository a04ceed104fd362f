// Files by descriptor, with DOS error numbers.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

namespace {

// A file replaced or removed over and over while this door waits for it is
// given up on after so many tries, rather than waited for without end.
constexpr int lockAttempts = 1000;
// Names tried for the new file of replaceFile before giving up.
constexpr int newFileAttempts = 100;

int fail(int err, IoDirection direction = IoDirection::other) { return dosErrorFromErrno(err, direction); }

// Opens the file the path names and locks it; see openLockedForAppend.
int openLocked(std::string_view dosPath, int openFlags, int lockKind, int& fd) {
  fd = -1;
  if (dosPath.empty()) return dosError::fileNotFound;
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    // Resolved again on every try: the name found without regard to case is
    // the one a replacement was renamed to.
    const std::string path = resolveDosPath(dosPath);
    int handle;
    do handle = open(path.c_str(), openFlags | O_CLOEXEC, 0666);
    while (handle < 0 && errno == EINTR);
    if (handle < 0) return fail(errno);
    // A signal (the caller hanging up, the sysop's Ctrl+C) is acted on at the
    // door's next wait, never in the middle of a save.
    int locked;
    do locked = flock(handle, lockKind);
    while (locked != 0 && errno == EINTR);
    struct stat held{};
    if (locked != 0 || fstat(handle, &held) != 0) {
      const int err = errno;
      close(handle);
      return fail(err);
    }
    struct stat named{};
    if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      fd = handle;
      return 0;
    }
    close(handle);  // renamed over or removed meanwhile: lock the file named now
  }
  return dosError::accessDenied;
}

}  // namespace

int openLockedForAppend(std::string_view dosPath, int& fd) {
  return openLocked(dosPath, O_RDWR | O_APPEND | O_CREAT, LOCK_EX, fd);
}

int openLockedForReading(std::string_view dosPath, int& fd) { return openLocked(dosPath, O_RDONLY, LOCK_SH, fd); }

int fileSize(int fd, std::int64_t& size) {
  size = 0;
  struct stat info{};
  if (fstat(fd, &info) != 0) return fail(errno);
  size = info.st_size;
  return 0;
}

int readFileAt(int fd, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  ssize_t n;
  do n = pread(fd, buffer, size, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  if (n < 0) return fail(errno, IoDirection::read);
  got = static_cast<std::size_t>(n);
  return 0;
}

int truncateFile(int fd, std::int64_t size) {
  int result;
  do result = ftruncate(fd, static_cast<off_t>(size));
  while (result != 0 && errno == EINTR);
  return result != 0 ? fail(errno, IoDirection::write) : 0;
}

int syncFile(int fd) {
  int result;
  do result = fsync(fd);
  while (result != 0 && errno == EINTR);
  return result != 0 ? fail(errno, IoDirection::write) : 0;
}

int replaceFile(std::string_view dosPath, std::string_view bytes) {
  if (dosPath.empty()) return dosError::fileNotFound;
  std::string target = resolveDosPath(dosPath);
  // The new file must be made beside the real file: a rename over a symbolic
  // link would put a private copy in the link's place (a node directory that
  // links to a board shared by all nodes would then lose the sharing).
  char real[PATH_MAX];
  if (realpath(target.c_str(), real) != nullptr) target = real;
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  struct stat old{};
  const bool hadOld = stat(target.c_str(), &old) == 0;

  std::string newPath;
  int fd = -1;
  for (int attempt = 0; attempt < newFileAttempts && fd < 0; ++attempt) {
    newPath = directory + "/" + base + ".tmp." + std::to_string(getpid()) + "." + std::to_string(attempt);
    do fd = open(newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return fail(errno);
  }
  if (fd < 0) return dosError::accessDenied;

  int err = writeFile(fd, bytes);
  if (err == 0 && hadOld) {
    // The old file's permissions, so the nodes that could use it still can;
    // its group where this user may give it (nodes running as several users).
    if (fchmod(fd, old.st_mode & 07777) != 0) err = fail(errno);
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (err == 0) err = syncFile(fd);
  const int closed = closeFile(fd);
  if (err == 0) err = closed;
  if (err == 0 && rename(newPath.c_str(), target.c_str()) != 0) err = fail(errno, IoDirection::write);
  if (err != 0) {
    unlink(newPath.c_str());
    return err;
  }

  // The rename itself reaches the disk only with the directory.
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;  // replaced; only the sync of the name is missed
  int synced;
  do synced = fsync(dirFd);
  while (synced != 0 && errno == EINTR);
  const int syncErr = synced != 0 ? errno : 0;
  close(dirFd);
  // Some file systems cannot sync a directory (EINVAL); that is no failure.
  if (syncErr != 0 && syncErr != EINVAL) return fail(syncErr, IoDirection::write);
  return 0;
}

}  // namespace platform
