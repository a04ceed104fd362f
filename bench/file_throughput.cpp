// How fast a large file reaches the caller: showFile to a remote caller on a
// pseudo-terminal with nothing throttling it, next to cat of the same file to
// the same kind of line. The caller's side only counts what arrives.
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/term/file_display.h"
#include "platform/process.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Drains the master side until expected bytes have arrived.
std::size_t drain(int master, std::size_t expected) {
  std::size_t total = 0;
  char buffer[65536];
  while (total < expected) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void rawMode(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  cfmakeraw(&modes);
  tcsetattr(fd, TCSANOW, &modes);
}

double catSeconds(const std::string& file, std::size_t bytes) {
  int master = -1, slave = -1;
  openpty(&master, &slave, nullptr, nullptr, nullptr);
  rawMode(slave);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(slave, STDOUT_FILENO);
    execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  const std::size_t got = drain(master, bytes);
  waitpid(child, nullptr, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  if (got != bytes) std::fprintf(stderr, "cat: %zu of %zu bytes arrived\n", got, bytes);
  return seconds;
}

double doorSeconds(const std::string& file, std::size_t bytes) {
  int master = -1, slave = -1;
  char name[256];
  openpty(&master, &slave, name, nullptr, nullptr);
  setenv("DOOR_COM1", name, 1);
  door::caller.comPort = 1;
  door::caller.baudRate = 115200;
  door::caller.ansiEnabled = 0;  // a plain caller: the file's bytes and line ends only
  door::openPort(1);
  std::size_t got = 0;
  const auto start = Clock::now();
  std::thread caller([&] { got = drain(master, bytes); });
  door::showFile(file, false);
  door::closePort();
  close(slave);
  caller.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  if (got < bytes) std::fprintf(stderr, "door: %zu of %zu bytes arrived\n", got, bytes);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 5;
  platform::startProcess(1, argv);
  char dir[] = "/tmp/qrib-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string file = std::string(dir) + "/big.asc";
  std::size_t bytes = 0;
  {
    std::ofstream out(file, std::ios::binary);
    const std::string line = std::string(77, '#') + "\r\n";  // 79 bytes and the line end
    while (bytes < megabytes * 1000000) {
      out << line;
      bytes += line.size();
    }
  }
  const double cat = catSeconds(file, bytes);
  const double plain = doorSeconds(file, bytes);
  std::printf("%zu bytes to a pseudo-terminal: cat %.3f s (%.1f MB/s), door %.3f s (%.1f MB/s), door/cat %.2f\n", bytes, cat,
              static_cast<double>(bytes) / cat / 1e6, plain, static_cast<double>(bytes) / plain / 1e6, plain / cat);
  std::remove(file.c_str());
  rmdir(dir);
  return 0;
}
