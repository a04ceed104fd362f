// How fast a large ANSI title reaches the caller: showFile to a remote ANSI
// caller on a pseudo-terminal with nothing throttling it, headless and with
// the sysop's screen on, next to cat of the same file and cat of exactly the
// bytes the caller receives (the file and the line framing) to the same kind
// of line. Each figure is the median of several rounds, the four runs of a
// round one after the other so that the machine's load weighs on all alike,
// timed on the caller's side from the first byte to the last.
#include "bench/door_child.h"
#include "driver/term/file_display.h"
#include "platform/clock.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int rounds = 9;
// The door's more-prompt; the caller answers it with N (nonstop).
constexpr std::string_view morePrompt = "<N>onstop";

struct Arrival {
  std::string bytes;
  double seconds = 0;     // first byte to last byte
  double cpuSeconds = 0;  // what the door's process used
};

// Reads the caller's side until the far side has gone.
Arrival receive(int master, bool answerMore) {
  Arrival arrival;
  double first = 0, last = 0;
  bool answered = !answerMore;
  char buffer[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    last = bench::now();
    if (arrival.bytes.empty()) first = last;
    arrival.bytes.append(buffer, static_cast<std::size_t>(n));
    if (!answered && arrival.bytes.find(morePrompt, arrival.bytes.size() < 4096 ? 0 : arrival.bytes.size() - 4096) !=
                         std::string::npos) {
      [[maybe_unused]] const ssize_t w = write(master, "N", 1);
      answered = true;
    }
  }
  arrival.seconds = last - first;
  return arrival;
}

Arrival catOf(const std::string& file) {
  int master = -1, slave = -1;
  if (!bench::rawPty(master, slave)) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    dup2(slave, STDOUT_FILENO);
    execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  Arrival arrival = receive(master, false);
  waitpid(child, nullptr, 0);
  close(master);
  return arrival;
}

Arrival doorShows(const std::string& file, bool withScreen, char** argv) {
  bench::DoorChild child = bench::startDoor(
      withScreen, true,
      [&] {
        door::showFile(file, true);
        platform::pauseMs(0);  // the door's next pause: the sysop's screen is drawn
      },
      argv);
  Arrival arrival = receive(child.line, true);
  arrival.cpuSeconds = bench::finishDoor(child);
  return arrival;
}

Arrival median(std::vector<Arrival> runs) {
  std::sort(runs.begin(), runs.end(), [](const Arrival& a, const Arrival& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

// ANSI art as title screens have it: colour changes, cursor moves and runs of
// block characters, lines of about 100 bytes.
std::size_t writeTitle(const std::string& file, std::size_t megabytes) {
  std::ofstream out(file, std::ios::binary);
  std::size_t bytes = 0;
  for (int n = 0; bytes < megabytes * 1000000; ++n) {
    std::string line;
    for (int piece = 0; piece < 4; ++piece) {
      line += "\x1b[" + std::string((n + piece) % 3 == 0 ? "1;" : "0;") + std::to_string(31 + (n + piece) % 7) + "m";
      line += std::string(16, static_cast<char>(0xB0 + (n + piece) % 3));
      line += std::string(2, static_cast<char>(0xDB));
    }
    line += "\x1b[2C The Qrib \x1b[44m!\r\n";
    out << line;
    bytes += line.size();
  }
  return bytes;
}

void report(const char* what, const Arrival& door, std::size_t fileBytes, const Arrival& catFile,
            const Arrival& catReceived, std::size_t expected) {
  std::printf("  door %-26s %.3f s %6.1f MB/s  %.2fx cat of the file, %.2fx cat of the bytes received (door cpu %.3f s)%s\n",
              what, door.seconds, static_cast<double>(fileBytes) / door.seconds / 1e6, catFile.seconds / door.seconds,
              catReceived.seconds / door.seconds, door.cpuSeconds, door.bytes.size() == expected ? "" : "  (bytes differ!)");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 5;
  char dir[] = "/tmp/qrib-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string title = std::string(dir) + "/title.ans";
  const std::string received = std::string(dir) + "/received.bin";
  const std::size_t fileBytes = writeTitle(title, megabytes);

  const Arrival first = doorShows(title, false, argv);
  std::ofstream(received, std::ios::binary) << first.bytes;
  std::vector<Arrival> headlessRuns, screenRuns, catFileRuns, catReceivedRuns;
  for (int round = 0; round < rounds; ++round) {
    catFileRuns.push_back(catOf(title));
    catReceivedRuns.push_back(catOf(received));
    headlessRuns.push_back(doorShows(title, false, argv));
    screenRuns.push_back(doorShows(title, true, argv));
  }
  const Arrival headless = median(headlessRuns), withScreen = median(screenRuns);
  const Arrival catFile = median(catFileRuns), catReceived = median(catReceivedRuns);

  std::printf("ANSI title of %zu bytes to an ANSI caller on a pseudo-terminal (%zu bytes arrive, framing +%.0f %%):\n",
              fileBytes, first.bytes.size(),
              100.0 * (static_cast<double>(first.bytes.size()) / static_cast<double>(fileBytes) - 1));
  std::printf("  cat of the file                 %.3f s %6.1f MB/s\n", catFile.seconds,
              static_cast<double>(fileBytes) / catFile.seconds / 1e6);
  std::printf("  cat of the bytes received       %.3f s %6.1f MB/s\n", catReceived.seconds,
              static_cast<double>(catReceived.bytes.size()) / catReceived.seconds / 1e6);
  report("headless", headless, fileBytes, catFile, catReceived, first.bytes.size());
  report("with the sysop's screen", withScreen, fileBytes, catFile, catReceived, first.bytes.size());
  std::remove(title.c_str());
  std::remove(received.c_str());
  rmdir(dir);
  return 0;
}
