#include "bench/cat_timing.h"

#include "bench/door_child.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace bench {

namespace {
// A line that brings nothing for this long has stopped.
constexpr int givesUpMs = 20000;
}  // namespace

std::size_t drain(int master, std::size_t expected) {
  std::size_t total = 0;
  std::vector<char> buffer(65536);
  while (total < expected) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, givesUpMs) <= 0) break;
    const ssize_t n = read(master, buffer.data(), buffer.size());
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

double catSeconds(const std::string& file, std::size_t bytes, double* cpuSeconds) {
  int master = -1, slave = -1;
  if (!rawPty(master, slave)) return 0;
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(slave, STDOUT_FILENO);
    execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  const std::size_t got = drain(master, bytes);
  const double cpu = cpuOfChild(child);
  if (cpuSeconds != nullptr) *cpuSeconds = cpu;
  const double seconds = now() - start;
  close(master);
  if (got != bytes) std::fprintf(stderr, "cat: %zu of %zu bytes arrived\n", got, bytes);
  return seconds;
}

}  // namespace bench
