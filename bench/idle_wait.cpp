// How much a door waiting for a key costs: a child process waits in getKey
// (headless; nothing ever arrives) while the parent samples its CPU time and
// context switches over a fixed interval. A local visit and a remote one
// whose line (a pseudo-terminal) has its receive thread running, side by
// side.
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/process.h"

#include <dirent.h>
#include <pty.h>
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
  // Every thread's switches: the main line's and the line's receive side.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream status(tasks + "/" + entry->d_name + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.wakeups += std::stol(line.substr(24));
    }
    closedir(dir);
  }
  return usage;
}

struct Waiting {
  const char* what = "";
  pid_t pid = -1;
  int master = -1, slave = -1;
  Usage before;
};

// Starts a child that waits in getKey: a local visit, or a remote one whose
// line (a pseudo-terminal) has its receive thread running.
Waiting startWaiting(const char* what, bool remote, char** argv) {
  Waiting waiting;
  waiting.what = what;
  char name[256] = "";
  if (remote && openpty(&waiting.master, &waiting.slave, name, nullptr, nullptr) != 0) return waiting;
  waiting.pid = fork();
  if (waiting.pid == 0) {
    platform::startProcess(1, argv);
    door::noteDoorStartTime();
    door::caller.minutesLeft = 600;
    if (remote) {
      setenv("DOOR_COM1", name, 1);
      door::caller.comPort = 1;
      door::caller.baudRate = 2400;
      door::openPort(1);
    }
    door::getKey();
    _exit(0);
  }
  return waiting;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  // Both wait side by side over the same interval.
  Waiting doors[] = {startWaiting("local", false, argv), startWaiting("remote", true, argv)};
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let them settle into their waits
  for (Waiting& door : doors) door.before = usageOf(door.pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  for (Waiting& door : doors) {
    const Usage after = usageOf(door.pid);
    kill(door.pid, SIGKILL);
    waitpid(door.pid, nullptr, 0);
    if (door.master >= 0) close(door.master);
    if (door.slave >= 0) close(door.slave);
    const double cpu = after.cpuSeconds - door.before.cpuSeconds;
    const long wakeups = after.wakeups - door.before.wakeups;
    std::printf("%s door waiting %d s for a key: cpu %.3f s (%.4f %% of a core), %ld wake-ups (%.2f a second)\n",
                door.what, seconds, cpu, 100.0 * cpu / seconds, wakeups, static_cast<double>(wakeups) / seconds);
  }
  return 0;
}
