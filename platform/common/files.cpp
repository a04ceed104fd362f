// Files by descriptor, with DOS error numbers.
#include "platform/files.h"

#include "internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <string>

namespace platform {

bool symlinkTrusted(const std::string& path) {
  struct stat link{};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  return link.st_uid == geteuid() || link.st_uid == 0;
}

namespace {

constexpr std::string_view noName = "no file name";

constexpr std::string_view untrustedLink = "a symbolic link of another user, not followed";

// Opens a path as one of the door's own files, which are regular files:
// anything else (a directory, a FIFO, a device such as /dev/zero, a socket)
// is a file that cannot be opened, and opening never blocks (a FIFO with no
// writer would wait in open for ever). 0 or a DOS error number.
int openRegularFile(const std::string& path, int flags, int& fd) {
  fd = -1;
  if (!symlinkTrusted(path)) return noteFileFailure(dosError::accessDenied, untrustedLink);
  int handle;
  do handle = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  while (handle < 0 && errno == EINTR);
  if (handle < 0) return dosErrorFromErrno(errno);
  // Swapped for another user's link while it opened: not followed either.
  if (!symlinkTrusted(path)) {
    close(handle);
    return noteFileFailure(dosError::accessDenied, untrustedLink);
  }
  struct stat info{};
  if (fstat(handle, &info) != 0) {
    const int err = errno;
    close(handle);
    return dosErrorFromErrno(err);
  }
  if (!S_ISREG(info.st_mode)) {
    close(handle);
    return S_ISDIR(info.st_mode) ? dosErrorFromErrno(EISDIR)
                                 : noteFileFailure(dosError::accessDenied, "not a regular file");
  }
  // Reads and writes of the file itself block as usual.
  const int status = fcntl(handle, F_GETFL);
  if (status < 0 || fcntl(handle, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(handle);
    return dosErrorFromErrno(err);
  }
  fd = handle;
  return 0;
}

}  // namespace

int openFile(std::string_view dosPath, OpenMode mode, int& fd) {
  fd = -1;
  if (dosPath.empty()) return noteFileFailure(dosError::fileNotFound, noName);
  const std::string path = resolveDosPath(dosPath);
  int flags = 0;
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
  return openRegularFile(path, flags, fd);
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
    if (n == 0) return noteFileFailure(dosError::diskWriteError, "nothing written");
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int closeFile(int fd) {
  if (fd < 0) return noteFileFailure(dosError::invalidHandle, "not open");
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
// Bytes copied at a time when a file is cut: bounded, whatever the file's size.
constexpr std::int64_t copyBufferSize = 65536;

int fail(int err, IoDirection direction = IoDirection::other) { return dosErrorFromErrno(err, direction); }

// Opens the file the path names and locks it; see openLockedWithin.
int openLocked(std::string_view dosPath, int openFlags, int lockKind, int& fd, bool& busy, int patienceMs) {
  fd = -1;
  busy = false;
  lockKind |= LOCK_NB;
  if (dosPath.empty()) return noteFileFailure(dosError::fileNotFound, noName);
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    // Resolved again on every try: the name found without regard to case is
    // the one a replacement was renamed to.
    const std::string path = resolveDosPath(dosPath);
    int handle;
    if (const int error = openRegularFile(path, openFlags, handle); error != 0) return error;
    // A signal (the caller hanging up, the sysop's Ctrl+C) is acted on at the
    // door's next wait, never in the middle of a save.
    int locked;
    do locked = flock(handle, lockKind);
    while (locked != 0 && errno == EINTR);
    // With patience, tried again every millisecond for that long.
    for (int retry = 0; locked != 0 && errno == EWOULDBLOCK && retry < patienceMs; ++retry) {
      const timespec step{0, 1'000'000};
      nanosleep(&step, nullptr);
      do locked = flock(handle, lockKind);
      while (locked != 0 && errno == EINTR);
    }
    if (locked != 0 && errno == EWOULDBLOCK) {
      close(handle);
      busy = true;
      return 0;
    }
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
  return noteFileFailure(dosError::accessDenied, "replaced over and over while its lock was awaited");
}

}  // namespace

int openLockedWithin(std::string_view dosPath, bool exclusive, int ms, int& fd, bool& busy) {
  return exclusive ? openLocked(dosPath, O_RDWR | O_APPEND | O_CREAT, LOCK_EX, fd, busy, ms)
                   : openLocked(dosPath, O_RDONLY, LOCK_SH, fd, busy, ms);
}

int unlockFile(int fd) {
  int result;
  do result = flock(fd, LOCK_UN);
  while (result != 0 && errno == EINTR);
  return result != 0 ? fail(errno) : 0;
}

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

namespace {

// Where a file really is: the new file of a replacement must be made beside
// the real file, as a rename over a symbolic link would put a private copy in
// the link's place (a node directory that links to a board shared by all
// nodes would then lose the sharing).
struct RealPlace {
  std::string target;
  std::string directory;
  std::string base;
};

RealPlace realPlace(std::string_view dosPath) {
  RealPlace place;
  place.target = resolveDosPath(dosPath);
  char real[PATH_MAX];
  if (realpath(place.target.c_str(), real) != nullptr) place.target = real;
  const std::size_t slash = place.target.rfind('/');
  place.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : place.target.substr(0, slash);
  place.base = slash == std::string::npos ? place.target : place.target.substr(slash + 1);
  return place;
}

// The new file of a replacement is "<name>.tmp.<pid>.<n>".
constexpr std::string_view newFileTag = ".tmp.";

// The process id in the name of a new file made for the file base, or 0.
pid_t newFileOwner(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + newFileTag.size() || name.substr(0, base.size()) != base ||
      name.substr(base.size(), newFileTag.size()) != newFileTag)
    return 0;
  name.remove_prefix(base.size() + newFileTag.size());
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) return 0;
  long pid = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == dot) continue;
    if (c < '0' || c > '9') return 0;
    if (i < dot && (pid = pid * 10 + (c - '0')) > INT_MAX) return 0;
  }
  return static_cast<pid_t>(pid);
}

// New files whose door died before it renamed or removed them (a crash, a
// kill during a trim): removed, so that they do not pile up beside the board.
void removeStaleNewFiles(const RealPlace& place) {
  DIR* directory = opendir(place.directory.c_str());
  if (directory == nullptr) return;
  while (const dirent* item = readdir(directory)) {
    const pid_t owner = newFileOwner(item->d_name, place.base);
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) != 0 && errno == ESRCH) unlinkat(dirfd(directory), item->d_name, 0);
  }
  closedir(directory);
}

int createNewFile(const RealPlace& place, std::string& newPath, int& fd) {
  fd = -1;
  for (int attempt = 0; attempt < newFileAttempts; ++attempt) {
    newPath = place.directory + "/" + place.base + std::string(newFileTag) + std::to_string(getpid()) + "." +
              std::to_string(attempt);
    do fd = open(newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return fail(errno);
  }
  return noteFileFailure(dosError::fileExists, "every name for its new file is taken");  // every new name is taken (planted, or left by this very process)
}

// The names of a file's extended attributes, each ended by a zero byte;
// empty when the file system has none.
bool attributeNames(int fd, std::string& names) {
  names.clear();
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // grew meanwhile: ask again
  }
}

bool hasName(std::string_view names, std::string_view name) {
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    if (names.substr(at, end - at) == name) return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

// Gives the new file everything that decides who may use the old one: owner,
// group, permission bits and every extended attribute (POSIX ACLs are the
// attribute system.posix_acl_access); an attribute the new file got from the
// directory's default ACL but the old one lacks is taken off. False when any
// of it could not be given: the new file must not replace the old one then.
bool carryRights(int oldFd, const struct stat& old, int newFd) {
  if (fchown(newFd, old.st_uid, old.st_gid) != 0) {
    struct stat made{};
    if (fstat(newFd, &made) != 0 || made.st_uid != old.st_uid || made.st_gid != old.st_gid) return false;
  }
  if (fchmod(newFd, old.st_mode & 07777) != 0) return false;
  std::string oldNames, newNames;
  if (!attributeNames(oldFd, oldNames) || !attributeNames(newFd, newNames)) return false;
  for (std::size_t at = 0; at < newNames.size();) {
    const std::size_t end = newNames.find('\0', at);
    const std::string name = newNames.substr(at, end - at);
    if (!hasName(oldNames, name) && fremovexattr(newFd, name.c_str()) != 0) return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::string value;
  for (std::size_t at = 0; at < oldNames.size();) {
    const std::size_t end = oldNames.find('\0', at);
    const std::string name = oldNames.substr(at, end - at);
    ssize_t size = fgetxattr(oldFd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    size = fgetxattr(oldFd, name.c_str(), value.data(), value.size());
    if (size < 0 || fsetxattr(newFd, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

// Copies the bytes [from, to) of one file to another, at the other's offset at.
int copyBytes(int fromFd, std::int64_t from, std::int64_t to, int toFd, std::int64_t at) {
  char buffer[copyBufferSize];
  while (from < to) {
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, copyBufferSize));
    if (const int err = readFileAt(fromFd, from, buffer, want, got); err != 0) return err;
    if (got == 0) return noteFileFailure(dosError::diskReadError, "shorter than it was");  // shorter than it was under the lock
    for (std::size_t done = 0; done < got;) {
      const ssize_t n = pwrite(toFd, buffer + done, got - done, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? fail(errno, IoDirection::write) : noteFileFailure(dosError::diskWriteError, "nothing written");
      done += static_cast<std::size_t>(n);
      at += n;
    }
    from += static_cast<std::int64_t>(got);
  }
  return 0;
}

int syncDirectory(const std::string& directory) {
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;  // replaced; only the sync of the name is missed
  int synced;
  do synced = fsync(dirFd);
  while (synced != 0 && errno == EINTR);
  const int syncErr = synced != 0 ? errno : 0;
  close(dirFd);
  // Some file systems cannot sync a directory (EINVAL); that is no failure.
  return syncErr != 0 && syncErr != EINVAL ? fail(syncErr, IoDirection::write) : 0;
}

// The end of a replacement: the new file synced, closed and renamed over the
// target, and the directory synced; on a failure the new file is removed.
int finishReplacement(const RealPlace& place, const std::string& newPath, int fd, int err) {
  if (err == 0) err = syncFile(fd);
  const int closed = closeFile(fd);
  if (err == 0) err = closed;
  if (err == 0 && rename(newPath.c_str(), place.target.c_str()) != 0) err = fail(errno, IoDirection::write);
  if (err != 0) {
    unlink(newPath.c_str());
    return err;
  }
  return syncDirectory(place.directory);
}

// Moves the bytes [cut, size) of the file to its start and cuts it there.
int cutInPlace(int fd, std::int64_t cut, std::int64_t size) {
  // Writes at an offset need the append mode off (Linux appends a pwrite of
  // a descriptor opened for appending); it is put back afterwards.
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_APPEND) != 0) return fail(errno);
  int err = copyBytes(fd, cut, size, fd, 0);
  if (err == 0) err = truncateFile(fd, size - cut);
  if (err == 0) err = syncFile(fd);
  fcntl(fd, F_SETFL, status);
  return err;
}

}  // namespace

int replaceFile(std::string_view dosPath, std::string_view bytes) {
  if (dosPath.empty()) return noteFileFailure(dosError::fileNotFound, noName);
  const RealPlace place = realPlace(dosPath);
  struct stat old{};
  const bool hadOld = stat(place.target.c_str(), &old) == 0;
  std::string newPath;
  int fd = -1;
  if (const int err = createNewFile(place, newPath, fd); err != 0) return err;
  int err = writeFile(fd, bytes);
  if (err == 0 && hadOld) {
    // The old file's permissions, so the nodes that could use it still can;
    // its group where this user may give it (nodes running as several users).
    if (fchmod(fd, old.st_mode & 07777) != 0) err = fail(errno);
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return finishReplacement(place, newPath, fd, err);
}

int cutFileFront(std::string_view dosPath, int fd, std::int64_t cut) {
  if (dosPath.empty()) return noteFileFailure(dosError::fileNotFound, noName);
  const RealPlace place = realPlace(dosPath);
  removeStaleNewFiles(place);
  struct stat old{};
  if (fstat(fd, &old) != 0) return fail(errno);
  const std::int64_t size = old.st_size;
  cut = std::clamp<std::int64_t>(cut, 0, size);
  if (cut == 0) return 0;
  // A board linked into several node directories stays one board only when
  // it keeps its inode: it is cut in place.
  if (old.st_nlink == 1) {
    std::string newPath;
    int newFd = -1;
    if (const int err = createNewFile(place, newPath, newFd); err != 0) return err;
    if (carryRights(fd, old, newFd))
      return finishReplacement(place, newPath, newFd, copyBytes(fd, cut, size, newFd, 0));
    // A right the new file cannot be given (another user's board, an ACL or
    // a security label this user may not set): the board is cut in place.
    close(newFd);
    unlink(newPath.c_str());
  }
  return cutInPlace(fd, cut, size);
}

}  // namespace platform
