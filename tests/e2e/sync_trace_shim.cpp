// Loaded into the door by the test of what reaches the disk when (LD_PRELOAD):
// records in the file named by QRIB_SYNC_TRACE, one line each and in order,
// every write to a regular file ("write NAME"), every fsync ("fsync NAME",
// a directory's name ending in '/'), every rename ("rename OLD NEW") and every
// write to anything else that carries the quip ("quip"); then carries it out.
// Names are the last part of the path.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using SendFn = ssize_t (*)(int, const void*, size_t, int);
using FsyncFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);

WriteFn realWrite() {
  static const auto fn = real<WriteFn>("write");
  return fn;
}

void record(const std::string& line) {
  static int trace = -2;
  if (trace == -2) {
    const char* path = std::getenv("QRIB_SYNC_TRACE");
    trace = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }
  if (trace < 0) return;
  const std::string text = line + "\n";
  realWrite()(trace, text.data(), text.size());
}

std::string lastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The name of what fd is open on, with '/' after a directory's; empty for
// what is no file or directory.
std::string nameOf(int fd) {
  struct stat info{};
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return {};
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return {};
  return lastPart(std::string_view(path, static_cast<std::size_t>(n))) + (S_ISDIR(info.st_mode) ? "/" : "");
}

void noteWrite(int fd, const void* bytes, size_t count) {
  const std::string name = nameOf(fd);
  if (!name.empty()) {
    record("write " + name);
    return;
  }
  if (std::string_view(static_cast<const char*>(bytes), count).find("Fresh paint!") != std::string_view::npos)
    record("quip");
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  noteWrite(fd, bytes, count);
  return realWrite()(fd, bytes, count);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  static const auto fn = real<PwriteFn>("pwrite");
  noteWrite(fd, bytes, count);
  return fn(fd, bytes, count, offset);
}

extern "C" ssize_t send(int fd, const void* bytes, size_t count, int flags) {
  static const auto fn = real<SendFn>("send");
  noteWrite(fd, bytes, count);
  return fn(fd, bytes, count, flags);
}

extern "C" int fsync(int fd) {
  static const auto fn = real<FsyncFn>("fsync");
  record("fsync " + nameOf(fd));
  return fn(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto fn = real<RenameFn>("rename");
  const int result = fn(from, to);
  if (result == 0) record("rename " + lastPart(from) + " " + lastPart(to));
  return result;
}
