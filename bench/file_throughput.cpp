// What a large ANSI title costs: showFile to a remote ANSI caller with nothing
// throttling it, on a pseudo-terminal (headless and with the sysop's screen
// on) and on a loopback TCP socket handed over as fd:N (telnet off and on),
// each next to cat of exactly the bytes the caller receives on the same kind
// of line. The figure that counts is the processor time of the sending
// process (the door's, start-up included, against cat's), as a ratio taken
// round by round; the runs of a round follow each other so that the
// machine's load weighs on all alike. Throughput is timed on the caller's
// side, first byte to last. Last, what both cost with nothing to send (an
// empty title), which every figure carries.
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

constexpr int rounds = 7;
// The door's more-prompt; the caller answers it with N (nonstop).
constexpr std::string_view morePrompt = "<N>onstop";

struct Arrival {
  std::string bytes;
  double seconds = 0;     // first byte to last byte
  double cpuSeconds = 0;  // what the sending process used
};

// Reads the caller's side until the far side has gone.
Arrival receive(int near, bool answerMore) {
  Arrival arrival;
  double first = 0, last = 0;
  bool answered = !answerMore;
  std::vector<char> buffer(1 << 17);
  for (;;) {
    pollfd p{near, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = read(near, buffer.data(), buffer.size());
    if (n <= 0) break;
    last = bench::now();
    if (arrival.bytes.empty()) first = last;
    const std::size_t before = arrival.bytes.size();
    arrival.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    if (!answered &&
        arrival.bytes.find(morePrompt, before < morePrompt.size() ? 0 : before - morePrompt.size()) != std::string::npos) {
      [[maybe_unused]] const ssize_t w = write(near, "N", 1);
      answered = true;
    }
  }
  arrival.seconds = last - first;
  return arrival;
}

// cat of a file to the same kind of line.
Arrival catOf(const std::string& file, bench::LineKind kind) {
  int near = -1, far = -1;
  if (!bench::linePair(kind, near, far)) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(near);
    dup2(far, STDOUT_FILENO);
    execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(far);
  Arrival arrival = receive(near, false);
  arrival.cpuSeconds = bench::cpuOfChild(child);
  close(near);
  return arrival;
}

Arrival doorShows(const std::string& file, bool withScreen, char** argv, bench::LineKind kind) {
  bench::DoorChild child = bench::startDoor(
      withScreen, true,
      [&] {
        door::showFile(file, true);
        platform::pauseMs(0);  // the door's next pause: the sysop's screen is drawn
      },
      argv, kind);
  Arrival arrival = receive(child.line, true);
  arrival.cpuSeconds = bench::finishDoor(child);
  return arrival;
}

// One way of showing the title, next to cat of exactly the bytes it delivers
// on the same kind of line, round by round.
struct Case {
  const char* name;
  bench::LineKind kind;
  bool withScreen;
  std::string expected;  // what the caller receives (from a first run)
  std::string expectedFile;
  std::vector<double> doorCpu, catCpu, doorMBs, catMBs, cpuRatios;
  bool bytesDiffer = false;
};

struct Spread {
  double min, median, max;
};

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {0, 0, 0};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

void printSpread(const char* label, const std::vector<double>& values, const char* unit) {
  const Spread s = spreadOf(values);
  std::printf("    %-22s min %8.3f  median %8.3f  max %8.3f %s\n", label, s.min, s.median, s.max, unit);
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

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 5;
  char dir[] = "/tmp/qrib-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string title = std::string(dir) + "/title.ans";
  const std::size_t fileBytes = writeTitle(title, megabytes);

  using bench::LineKind;
  std::vector<Case> cases = {
      {"pseudo-terminal, headless", LineKind::pty, false, {}, {}, {}, {}, {}, {}, {}},
      {"pseudo-terminal, sysop's screen", LineKind::pty, true, {}, {}, {}, {}, {}, {}, {}},
      {"TCP socket, telnet off", LineKind::socket, false, {}, {}, {}, {}, {}, {}, {}},
      {"TCP socket, telnet on", LineKind::telnetSocket, false, {}, {}, {}, {}, {}, {}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Case& c = cases[i];
    c.expected = doorShows(title, c.withScreen, argv, c.kind).bytes;
    c.expectedFile = std::string(dir) + "/received" + std::to_string(i);
    std::ofstream(c.expectedFile, std::ios::binary) << c.expected;
  }
  for (int round = 0; round < rounds; ++round) {
    for (Case& c : cases) {
      const Arrival cat = catOf(c.expectedFile, c.kind);
      const Arrival door = doorShows(title, c.withScreen, argv, c.kind);
      if (door.bytes != c.expected || cat.bytes != c.expected) c.bytesDiffer = true;
      c.doorCpu.push_back(door.cpuSeconds);
      c.catCpu.push_back(cat.cpuSeconds);
      c.doorMBs.push_back(static_cast<double>(door.bytes.size()) / door.seconds / 1e6);
      c.catMBs.push_back(static_cast<double>(cat.bytes.size()) / cat.seconds / 1e6);
      c.cpuRatios.push_back(cat.cpuSeconds > 0 ? door.cpuSeconds / cat.cpuSeconds : 0);
    }
  }
  std::printf("ANSI title of %zu bytes to an ANSI caller, %d rounds; cat sends exactly the bytes the caller receives\n",
              fileBytes, rounds);
  for (const Case& c : cases) {
    std::printf("  %s (%zu bytes arrive)%s\n", c.name, c.expected.size(),
                c.bytesDiffer ? "  BYTES DIFFER between runs or from cat" : ", bytes identical in every run and to cat");
    printSpread("door cpu / cat cpu", c.cpuRatios, "x");
    printSpread("door cpu", c.doorCpu, "s");
    printSpread("cat cpu", c.catCpu, "s");
    printSpread("door", c.doorMBs, "MB/s");
    printSpread("cat", c.catMBs, "MB/s");
  }
  // What every figure above carries besides the bytes: the door's start-up,
  // opening and closing the line, the status line, against cat's exec, for
  // an empty title on a pseudo-terminal.
  const std::string empty = std::string(dir) + "/empty.ans";
  std::ofstream(empty, std::ios::binary).close();
  std::vector<double> emptyDoor, emptyCat;
  for (int round = 0; round < rounds; ++round) {
    emptyCat.push_back(catOf(empty, LineKind::pty).cpuSeconds * 1000);
    emptyDoor.push_back(doorShows(empty, false, argv, LineKind::pty).cpuSeconds * 1000);
  }
  std::printf("  fixed costs: an empty title, pseudo-terminal, headless\n");
  printSpread("door cpu", emptyDoor, "ms");
  printSpread("cat cpu", emptyCat, "ms");
  std::remove(empty.c_str());
  std::remove(title.c_str());
  for (const Case& c : cases) std::remove(c.expectedFile.c_str());
  rmdir(dir);
  return 0;
}
