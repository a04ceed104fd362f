// How long a caller's key takes to come back as its echo: the caller sends
// one byte and waits for it, over and over, against the door's line input
// (headless and with the sysop's screen on) and against a bare cat on the
// same kind of line, started as each door is. The four take turns over
// several rounds, so that the machine's load weighs on all alike, and each
// ratio is taken round by round (the median over the rounds of the door's
// median against its cat's in the same round), so that a change of load
// between rounds does not tip it.
#include "bench/door_child.h"
#include "driver/term/input.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int warmUpKeys = 200;
// A line is ended after this many keys; the line end is not timed.
constexpr int keysPerLine = 200;

// Reads until text has arrived in full; false on a timeout or hang-up.
bool await(int master, std::string_view text) {
  std::string got;
  char buffer[4096];
  while (got.find(text) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

constexpr int rounds = 10;
constexpr int pacedKeys = 2000;
constexpr int typingPaceMs = 8;

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double meanOf(const std::vector<double>& values) {
  return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// The round trips of one kind of echo: all of them, and each round's median.
struct Series {
  std::vector<double> seconds;
  std::vector<double> roundMedians;
  long wakeUps = 0;  // over every timed key, line ends included

  void add(const std::vector<double>& round) {
    seconds.insert(seconds.end(), round.begin(), round.end());
    roundMedians.push_back(medianOf(round));
  }
};

// The median over the rounds of a's median against b's.
double ratioByRound(const Series& a, const Series& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.roundMedians.size() && i < b.roundMedians.size(); ++i)
    if (b.roundMedians[i] > 0) ratios.push_back(a.roundMedians[i] / b.roundMedians[i]);
  return medianOf(ratios);
}

// Adds one round of keys to seconds. lineEnd: what comes back for the CR
// that ends a line.
// pid: the process that echoes, whose wake-ups over the timed keys are
// added to wakeUps. With a pace, each key follows the last echo by that many
// milliseconds, as a caller types (and longer than any of the door's own
// short timers), so that what a key wakes is counted in full.
void echoes(int master, int keys, std::string_view lineEnd, std::vector<double>& seconds, pid_t pid, long& wakeUps,
            int paceMs = 0) {
  long sleepsBefore = 0;
  for (int i = 0; i < warmUpKeys + keys; ++i) {
    if (i == warmUpKeys) sleepsBefore = bench::sleepsOf(pid);
    if (paceMs > 0 && i >= warmUpKeys) poll(nullptr, 0, paceMs);
    if (i % keysPerLine == keysPerLine - 1) {
      [[maybe_unused]] const ssize_t w = write(master, "\r", 1);
      if (!await(master, lineEnd)) break;
      continue;
    }
    const char key = static_cast<char>('a' + i % 26);
    const double start = bench::now();
    [[maybe_unused]] const ssize_t w = write(master, &key, 1);
    if (!await(master, std::string_view(&key, 1))) break;
    if (i >= warmUpKeys) seconds.push_back(bench::now() - start);
  }
  wakeUps += bench::sleepsOf(pid) - sleepsBefore;
}

// A bare cat on the line, started as the door it is measured against: with
// no terminal of its own beside the headless door; beside the door with the
// sysop's screen, in a session of its own on a second pseudo-terminal that
// the parent drains, as that door runs. The two differ by themselves: the
// kernel schedules a session of its own as a group of its own.
void bareCat(bool withTerminal, int keys, std::vector<double>& seconds, long& wakeUps, int paceMs = 0) {
  bench::DoorChild child;
  int slave = -1;
  if (!bench::rawPty(child.line, slave)) return;
  child.pid = withTerminal ? bench::forkOnTerminal(child.sysop) : fork();
  if (child.pid == 0) {
    close(child.line);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    execlp("cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  echoes(child.line, keys, "\r", seconds, child.pid, wakeUps, paceMs);
  kill(child.pid, SIGTERM);
  bench::finishDoor(child);
}

void doorEcho(bool withScreen, int keys, char** argv, std::vector<double>& seconds, long& wakeUps, int paceMs = 0) {
  bench::DoorChild child = bench::startDoor(
      withScreen, false,
      [] {
        for (;;) {
          std::string line;
          door::readLine(line, 255);
        }
      },
      argv);
  echoes(child.line, keys, "\r\n", seconds, child.pid, wakeUps, paceMs);
  kill(child.pid, SIGKILL);
  bench::finishDoor(child);
}

// The spread over the rounds of each round's median against its cat's.
void ratioSpread(const Series& a, const Series& b, double& min, double& max) {
  min = max = 0;
  for (std::size_t i = 0; i < a.roundMedians.size() && i < b.roundMedians.size(); ++i) {
    if (b.roundMedians[i] <= 0) continue;
    const double r = a.roundMedians[i] / b.roundMedians[i];
    if (min == 0 || r < min) min = r;
    if (r > max) max = r;
  }
}

void report(const char* what, const Series& series, const Series& cat, const char* catName) {
  double min = 0, max = 0;
  ratioSpread(series, cat, min, max);
  std::printf("  %-36s median %6.1f us, %.2fx %s (rounds min %.2fx, max %.2fx), mean %6.1f us; %.2f wake-ups a key\n",
              what, medianOf(series.seconds) * 1e6, ratioByRound(series, cat), catName, min, max,
              meanOf(series.seconds) * 1e6,
              series.seconds.empty() ? 0.0 : static_cast<double>(series.wakeUps) / static_cast<double>(series.seconds.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 3000;
  Series cat, headless, sessionCat, withScreen;
  const auto round = [&](Series& series, const auto& run) {
    std::vector<double> seconds;
    run(seconds, series.wakeUps);
    series.add(seconds);
  };
  for (int i = 0; i < rounds; ++i) {
    round(cat, [&](std::vector<double>& s, long& w) { bareCat(false, keys / rounds, s, w); });
    round(headless, [&](std::vector<double>& s, long& w) { doorEcho(false, keys / rounds, argv, s, w); });
    round(sessionCat, [&](std::vector<double>& s, long& w) { bareCat(true, keys / rounds, s, w); });
    round(withScreen, [&](std::vector<double>& s, long& w) { doorEcho(true, keys / rounds, argv, s, w); });
  }
  // Wake-ups a key as a caller types: keys apart, counted over pacedKeys.
  Series pacedCat, pacedHeadless, pacedSessionCat, pacedScreen;
  std::vector<double> ignored;
  bareCat(false, pacedKeys, ignored, pacedCat.wakeUps, typingPaceMs);
  doorEcho(false, pacedKeys, argv, pacedHeadless.seconds, pacedHeadless.wakeUps, typingPaceMs);
  bareCat(true, pacedKeys, pacedSessionCat.seconds, pacedSessionCat.wakeUps, typingPaceMs);
  doorEcho(true, pacedKeys, argv, pacedScreen.seconds, pacedScreen.wakeUps, typingPaceMs);
  pacedCat.seconds = ignored;
  std::printf("Echo of a caller's key over a pseudo-terminal, %d keys, one at a time:\n", keys);
  report("bare cat", cat, cat, "cat");
  report("door headless", headless, cat, "cat");
  report("bare cat on a terminal of its own", sessionCat, cat, "cat");
  report("door with the sysop's screen", withScreen, sessionCat, "that cat");
  std::printf("  %-36s %.2fx cat\n", "door with the sysop's screen", ratioByRound(withScreen, cat));
  std::printf("Wake-ups of a caller's key typed %d ms after the last echo, over %d keys (every thread of the process):\n",
              typingPaceMs, pacedKeys);
  const auto perKey = [](const Series& s) { return static_cast<double>(s.wakeUps) / pacedKeys; };
  std::printf("  bare cat %.2f, door headless %.2f, bare cat on a terminal of its own %.2f, door with the sysop's screen %.2f\n",
              perKey(pacedCat), perKey(pacedHeadless), perKey(pacedSessionCat), perKey(pacedScreen));
  return 0;
}
