// How much a door waiting for a key costs: a child process waits in getKey
// (headless; nothing ever arrives) while the parent samples its CPU time and
// context switches over a fixed interval. Once as a local visit, once as a
// remote one whose line (a pseudo-terminal) has its receive thread running,
// and once more remote with a watcher attached to the node's socket (which
// has nothing to send while the screen stays as it is).
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/process.h"
#include "platform/watch.h"

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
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

// Attaches to the door's socket in the working directory as qrib --watch
// does, and takes the first screen; -1 when no door answers.
int attachWatcher() {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, ".qrib-node0.sock");
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || send(fd, "W", 1, 0) != 1)
    return -1;
  pollfd ready{fd, POLLIN, 0};
  char screen[8192];
  if (poll(&ready, 1, 2000) != 1 || recv(fd, screen, sizeof screen, 0) <= 0) return -1;
  return fd;
}

}  // namespace

void measure(const char* what, int seconds, bool remote, char** argv, bool watched = false) {
  int master = -1, slave = -1;
  char name[256] = "";
  if (remote && openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    platform::startProcess(1, argv);
    door::installSupervision();
    door::noteDoorStartTime();
    door::CallerRecord record = door::callerRecord();
    record.minutesLeft = 600;
    if (remote) {
      record.comPort = 1;
      record.baudRate = 2400;
    }
    door::useCallerRecord(std::move(record));
    if (remote) {
      setenv("DOOR_COM1", name, 1);
      door::openPort(1);
    }
    if (watched) platform::startWatchServer(0);
    door::getKey();
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it settle into its wait
  const int watcher = watched ? attachWatcher() : -1;
  if (watched && watcher < 0) std::printf("%s: no watcher could attach\n", what);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Usage before = usageOf(child);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Usage after = usageOf(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (watcher >= 0) close(watcher);
  if (remote) {
    close(master);
    close(slave);
  }
  const double cpu = after.cpuSeconds - before.cpuSeconds;
  const long wakeups = after.wakeups - before.wakeups;
  std::printf("%s door waiting %d s for a key: cpu %.3f s (%.4f %% of a core), %ld wake-ups (%.1f a second)\n", what, seconds,
              cpu, 100.0 * cpu / seconds, wakeups, static_cast<double>(wakeups) / seconds);
}

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  measure("local", seconds, false, argv);
  measure("remote", seconds, true, argv);
  // The watched door's socket goes in a directory of its own.
  std::string directory = (std::filesystem::temp_directory_path() / "qrib-bench-XXXXXX").string();
  if (mkdtemp(directory.data()) == nullptr || chdir(directory.c_str()) != 0) return 1;
  measure("watched remote", seconds, true, argv, true);
  std::filesystem::remove_all(directory);
  return 0;
}
