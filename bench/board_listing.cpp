// How fast and in how much memory the board is listed to a caller: listBoard
// to a plain remote caller on a pseudo-terminal with nothing throttling it,
// next to cat of the board and cat of the bytes the caller receives, to the
// same kind of line. Each listing runs in a process of its own so that its
// peak memory (VmHWM) is the listing's alone. Then the same through the real
// qrib program (a headless visit, the caller on a pseudo-terminal): from the
// listing's first byte to the add prompt, and the door's VmHWM at the prompt.
//
//   bench_board_listing [size in kB ...]     default: 10 1000 10000 100000
#include "app/board_file.h"
#include "app/board_settings.h"
#include "tests/support/board_visit.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/time_accounting.h"
#include "platform/process.h"
#include "bench/cat_timing.h"
#include "bench/door_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

void rawMode(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  cfmakeraw(&modes);
  tcsetattr(fd, TCSANOW, &modes);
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
  double cpuSeconds = 0;  // the listing process's, start-up included
  double titleAfterAnswer = 0;  // the program: from the probe's answer to the title's first byte
};

// In a child process: the listing of the board in dir to a caller on a
// pseudo-terminal, whose side this process drains; the figures come back
// through a pipe, the child's processor time from wait4.
ListingFigures listingFigures(const std::string& dir, std::size_t expected) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  int master = -1, slave = -1;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    close(master);
    if (chdir(dir.c_str()) != 0) _exit(1);
    setenv("DOOR_COM1", name, 1);
    door::installSupervision();
    door::CallerRecord record = door::callerRecord();
    record.comPort = 1;
    record.baudRate = 115200;
    record.ansiEnabled = 0;
    // Time enough that the checks run while sending waits never end it.
    record.minutesLeft = 600;
    door::useCallerRecord(std::move(record));
    door::noteDoorStartTime();
    door::openPort(1);
    ListingFigures figures;
    graffiti::listBoard(testing_board::visit());
    door::closePort();
    close(slave);
    figures.peakKb = peakKb();
    if (write(pipeFds[1], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  close(slave);
  const auto start = Clock::now();
  const std::size_t received = bench::drain(master, expected);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ListingFigures figures;
  if (read(pipeFds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = {};
  close(pipeFds[0]);
  figures.cpuSeconds = bench::cpuOfChild(child);
  figures.received = received;
  figures.seconds = seconds;
  close(master);
  return figures;
}

std::string doorBesideThisProgram() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "qrib";
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/app/qrib";
}

long peakKbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A headless visit of the qrib program in dir, the caller on a
// pseudo-terminal: the time from the listing's first byte (the form feed
// after the title) to the add prompt, and the door's peak memory then.
ListingFigures programFigures(const std::string& dir) {
  ListingFigures figures;
  {
    std::ofstream(dir + "/door.cfg", std::ios::binary) << "GAP\r\n" << dir << "\r\n\r\n\r\n0\r\n";
    std::ofstream doorSys(dir + "/DOOR.SYS", std::ios::binary);
    for (int line = 1; line <= 38; ++line)
      doorSys << (line == 1 ? "COM1:" : line == 2 ? "115200" : line == 10 ? "Bench Caller" : line == 19 ? "30"
                  : line == 20 ? "NG" : "0") << "\r\n";
  }
  int master = -1, slave = -1;
  char name[256];
  openpty(&master, &slave, name, nullptr, nullptr);
  rawMode(slave);
  const pid_t door = fork();
  if (door == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DOOR_COM1", name, 1);
    const std::string program = doorBesideThisProgram();
    execl(program.c_str(), program.c_str(), "door.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;  // the start of what came, until the listing starts
  std::string tail;  // the last bytes, to find the add prompt in
  const std::string prompt = "Do you wish to add to the Qrib? ";
  bool answered = false, listing = false;
  Clock::time_point start{}, answeredAt{};
  std::size_t afterProbe = 0;
  std::vector<char> buffer(65536);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buffer.data(), buffer.size());
    if (n <= 0) break;
    const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
    if (!listing) {
      seen.append(got);
      // The ANSI probe with the erase groups after it, answered at once; the
      // title follows the answer.
      const std::string probe = "\x1b[6n\b \b\b \b\b \b\b \b";
      if (!answered && seen.find(probe) != std::string::npos) {
        [[maybe_unused]] const ssize_t w = write(master, "\x1b[1;1R", 6);
        answered = true;
        answeredAt = Clock::now();
        afterProbe = seen.find(probe) + probe.size();
      } else if (answered && figures.titleAfterAnswer == 0 && seen.size() > afterProbe) {
        figures.titleAfterAnswer = std::chrono::duration<double>(Clock::now() - answeredAt).count();
      }
      // The title's form feed, then the listing's.
      const std::size_t first = seen.find('\x0c');
      const std::size_t second = first == std::string::npos ? first : seen.find('\x0c', first + 1);
      if (second != std::string::npos) {
        listing = true;
        start = Clock::now();
        figures.received = seen.size() - second;
        tail = seen.substr(second);
      }
    } else {
      figures.received += got.size();
      tail.append(got);
      if (tail.size() > 2 * prompt.size()) tail.erase(0, tail.size() - 2 * prompt.size());
    }
    if (listing && tail.find(prompt) != std::string::npos) {
      figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      figures.peakKb = peakKbOf(door);
      figures.received -= prompt.size();
      [[maybe_unused]] const ssize_t w = write(master, "n", 1);
      break;
    }
  }
  kill(door, SIGKILL);
  waitpid(door, nullptr, 0);
  close(master);
  close(slave);
  std::remove((dir + "/door.cfg").c_str());
  std::remove((dir + "/DOOR.SYS").c_str());
  return figures;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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

  std::printf("%-10s %10s %10s %9s %9s %9s %9s %10s %10s %9s %10s\n", "board", "entries", "received", "cat board",
              "cat recv", "listing", "/recv", "peak kB", "program", "/recv", "peak kB");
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
    // Rounds of cat, the listing and the program one after the other; the
    // row shows each figure's median, the CPU ratio's spread below it.
    const int rounds = kb >= 1000000 ? 1 : 5;
    std::vector<double> catBoards, catShowns, catCpus, doorSeconds, doorCpus, cpuRatios, programSeconds, titleWaits;
    long doorPeak = 0, programPeak = 0;
    for (int round = 0; round < rounds; ++round) {
      double catCpu = 0;
      catBoards.push_back(bench::catSeconds(board, boardBytes));
      catShowns.push_back(bench::catSeconds(shown, received, &catCpu));
      const ListingFigures door = listingFigures(dir, received);
      if (door.received != received) std::fprintf(stderr, "door: %zu of %zu bytes arrived\n", door.received, received);
      const ListingFigures program = programFigures(dir);
      if (program.received != received)
        std::fprintf(stderr, "program: %zu of %zu bytes arrived\n", program.received, received);
      catCpus.push_back(catCpu);
      doorSeconds.push_back(door.seconds);
      doorCpus.push_back(door.cpuSeconds);
      cpuRatios.push_back(catCpu > 0 ? door.cpuSeconds / catCpu : 0);
      programSeconds.push_back(program.seconds);
      titleWaits.push_back(program.titleAfterAnswer);
      doorPeak = std::max(doorPeak, door.peakKb);
      programPeak = std::max(programPeak, program.peakKb);
    }
    const double catShown = medianOf(catShowns), doorTime = medianOf(doorSeconds), programTime = medianOf(programSeconds);
    std::printf("%-10s %10zu %10zu %8.3fs %8.3fs %8.3fs %8.2fx %10ld %9.3fs %8.2fx %10ld\n",
                (std::to_string(kb) + " kB").c_str(), entries, received, medianOf(catBoards), catShown, doorTime,
                doorTime / catShown, doorPeak, programTime, programTime / catShown, programPeak);
    std::sort(cpuRatios.begin(), cpuRatios.end());
    std::printf("%-10s listing cpu %.3f s, cat of the bytes received %.3f s: door cpu / cat cpu min %.2fx median %.2fx max %.2fx\n",
                "", medianOf(doorCpus), medianOf(catCpus), cpuRatios.front(), medianOf(cpuRatios), cpuRatios.back());
    std::sort(titleWaits.begin(), titleWaits.end());
    std::printf("%-10s the program's title after the probe's answer: min %.3f s median %.3f s max %.3f s\n", "",
                titleWaits.front(), medianOf(titleWaits), titleWaits.back());
    std::fflush(stdout);
    std::remove(board.c_str());
    std::remove(shown.c_str());
  }
  rmdir(dir);
  return 0;
}
