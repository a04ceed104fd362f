// Loaded into the door by the write-boundary test (LD_PRELOAD): each
// write() to standard output and each send() is recorded in the file named
// by QRIB_WRITE_TRACE as one line, "offered taken", and then carried out.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using SendFn = ssize_t (*)(int, const void*, size_t, int);

WriteFn realWrite() {
  static const auto fn = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  return fn;
}

void record(size_t offered, ssize_t taken) {
  static int trace = -2;
  if (trace == -2) {
    const char* path = std::getenv("QRIB_WRITE_TRACE");
    trace = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }
  if (trace < 0) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%zu %zd\n", offered, taken);
  if (length > 0) realWrite()(trace, line, static_cast<size_t>(length));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  const ssize_t taken = realWrite()(fd, bytes, count);
  if (fd == STDOUT_FILENO) record(count, taken);
  return taken;
}

extern "C" ssize_t send(int fd, const void* bytes, size_t count, int flags) {
  static const auto real = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "send"));
  const ssize_t taken = real(fd, bytes, count, flags);
  record(count, taken);
  return taken;
}
