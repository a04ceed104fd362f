// How fast and in how much memory the board is listed to a caller: listBoard
// to a plain remote caller on a pseudo-terminal with nothing throttling it,
// next to cat of the board and cat of the bytes the caller receives, to the
// same kind of line. Each listing runs in a process of its own so that its
// peak memory (VmHWM) is the listing's alone.
//
//   bench_board_listing [size in kB ...]     default: 10 1000 10000 100000
#include "app/board_file.h"
#include "app/board_settings.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "platform/process.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::size_t drain(int master, std::size_t expected) {
  std::size_t total = 0;
  std::vector<char> buffer(65536);
  while (total < expected) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buffer.data(), buffer.size());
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

long peakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct ListingFigures {
  double seconds = 0;
  long peakKb = 0;
  std::size_t received = 0;
};

// In a child process: the listing of the board in dir to a caller on a
// pseudo-terminal; the figures come back through a pipe.
ListingFigures listingFigures(const std::string& dir, std::size_t expected) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (chdir(dir.c_str()) != 0) _exit(1);
    int master = -1, slave = -1;
    char name[256];
    openpty(&master, &slave, name, nullptr, nullptr);
    setenv("DOOR_COM1", name, 1);
    door::caller.comPort = 1;
    door::caller.baudRate = 115200;
    door::caller.ansiEnabled = 0;
    door::openPort(1);
    ListingFigures figures;
    const auto start = Clock::now();
    std::thread caller([&] { figures.received = drain(master, expected); });
    qrib::listBoard();
    door::closePort();
    close(slave);
    caller.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.peakKb = peakKb();
    if (write(pipeFds[1], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  ListingFigures figures;
  if (read(pipeFds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = {};
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProcess(1, argv);
  std::vector<std::size_t> sizesKb;
  for (int i = 1; i < argc; ++i) sizesKb.push_back(static_cast<std::size_t>(std::atoll(argv[i])));
  if (sizesKb.empty()) sizesKb = {10, 1000, 10000, 100000};
  char dir[] = "/tmp/qrib-listing-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string board = std::string(dir) + "/Qrib.dat";
  const std::string shown = std::string(dir) + "/shown";

  // Entries of five 60-character lines and an author: what a busy board holds.
  std::string entry;
  for (int line = 1; line <= 5; ++line) entry += std::string(59, static_cast<char>('a' + line)) + "\r\n";
  entry += "A Caller\r\n";
  std::string listed;  // what a plain caller receives for one entry
  for (int line = 1; line <= 5; ++line) listed += std::string(59, static_cast<char>('a' + line)) + "\r\n";
  listed += "A Caller\r\n" + std::string(78, '\xC4') + "\r\n";

  std::printf("%-10s %10s %10s %9s %9s %9s %11s %11s %10s\n", "board", "entries", "received", "cat board",
              "cat recv", "door", "door/board", "door/recv", "peak kB");
  for (const std::size_t kb : sizesKb) {
    std::size_t entries = 0;
    std::size_t received = 1;  // the form feed that clears the screen
    {
      std::ofstream out(board, std::ios::binary);
      std::ofstream recv(shown, std::ios::binary);
      recv << '\x0c';
      for (std::size_t bytes = 0; bytes < kb * 1000; bytes += entry.size()) {
        out << entry;
        recv << listed;
        ++entries;
        received += listed.size();
      }
    }
    const std::size_t boardBytes = entries * entry.size();
    const double catBoard = catSeconds(board, boardBytes);
    const double catShown = catSeconds(shown, received);
    const ListingFigures door = listingFigures(dir, received);
    if (door.received != received) std::fprintf(stderr, "door: %zu of %zu bytes arrived\n", door.received, received);
    std::printf("%-10s %10zu %10zu %8.3fs %8.3fs %8.3fs %10.2fx %10.2fx %10ld\n",
                (std::to_string(kb) + " kB").c_str(), entries, received, catBoard, catShown, door.seconds,
                door.seconds / catBoard, door.seconds / catShown, door.peakKb);
    std::fflush(stdout);
    std::remove(board.c_str());
    std::remove(shown.c_str());
  }
  rmdir(dir);
  return 0;
}
