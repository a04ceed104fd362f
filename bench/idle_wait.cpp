// How much a door waiting for a key costs: a child process waits in getKey
// (headless, local visit: nothing will ever arrive) while the parent samples
// its CPU time and context switches over a fixed interval.
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Usage {
  double cpuSeconds = 0;
  long wakeups = 0;  // voluntary context switches: how often it blocked and woke
};

Usage usageOf(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  std::getline(stat, content);
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.wakeups = std::stol(line.substr(24));
  return usage;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const pid_t child = fork();
  if (child == 0) {
    platform::startProcess(1, argv);
    door::noteDoorStartTime();
    door::caller.minutesLeft = 600;
    door::getKey();
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it settle into its wait
  const Usage before = usageOf(child);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Usage after = usageOf(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const double cpu = after.cpuSeconds - before.cpuSeconds;
  const long wakeups = after.wakeups - before.wakeups;
  std::printf("door waiting %d s for a key: cpu %.3f s (%.4f %% of a core), %ld wake-ups (%.1f a second)\n", seconds, cpu,
              100.0 * cpu / seconds, wakeups, static_cast<double>(wakeups) / seconds);
  return 0;
}
