// A door's driver in a child process for the benchmarks.
#include "bench/door_child.h"

#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/time_accounting.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/presenter.h"
#include "platform/process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <cstdlib>
#include <map>
#include <thread>

namespace bench {
namespace {

// The sysop's terminals being drained, by their child.
std::map<pid_t, std::thread> drainers;

void drainUntilClosed(int fd) {
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    if (read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

[[noreturn]] void runChild(int lineSlave, bool withScreen, bool ansiCaller, const std::function<void()>& visit,
                           char** argv, LineKind kind) {
  if (!withScreen) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
  }
  setenv("TERM", "xterm-256color", 1);
  setenv("DOOR_COM1", ("fd:" + std::to_string(lineSlave)).c_str(), 1);
  platform::startProcess(1, argv);
  if (kind != LineKind::pty) platform::chooseLine("fd:" + std::to_string(lineSlave), kind == LineKind::telnetSocket);
  door::CallerRecord record = door::callerRecord();
  record.comPort = 1;
  record.baudRate = 115200;
  record.ansiEnabled = ansiCaller;
  record.minutesLeft = 600;
  record.userName = "Bench Caller";
  door::useCallerRecord(std::move(record));
  door::openPort(1);
  door::installSupervision();
  door::noteDoorStartTime();
  if (withScreen) platform::startPresenter();
  platform::setTextAttribute(7);
  platform::setWindow(1, 1, platform::screenColumns, platform::screenRows);
  platform::clearWindow();
  platform::setWindow(1, 1, platform::screenColumns, 23);
  door::drawStatusLine(true);
  visit();
  door::closePort();
  _exit(0);
}

}  // namespace

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool rawPty(int& master, int& slave) {
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  termios modes{};
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  return true;
}

bool tcpPair(int& near, int& far) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  near = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  ok = near >= 0 && connect(near, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  far = ok ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  return far >= 0;
}

bool linePair(LineKind kind, int& near, int& far) { return kind == LineKind::pty ? rawPty(near, far) : tcpPair(near, far); }

double cpuOfChild(pid_t pid) {
  rusage usage{};
  if (pid > 0) wait4(pid, nullptr, 0, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long sleepsOf(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atol(line.c_str() + 24);
  }
  closedir(dir);
  return total;
}

DoorChild startDoor(bool withScreen, bool ansiCaller, const std::function<void()>& visit, char** argv, LineKind kind) {
  DoorChild child;
  int lineSlave = -1;
  if (!linePair(kind, child.line, lineSlave)) return child;
  child.pid = withScreen ? forkOnTerminal(child.sysop) : fork();
  if (child.pid == 0) {
    close(child.line);
    runChild(lineSlave, withScreen, ansiCaller, visit, argv, kind);
  }
  close(lineSlave);
  return child;
}

pid_t forkOnTerminal(int& terminal) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid > 0) drainers[pid] = std::thread(drainUntilClosed, terminal);
  return pid;
}

double finishDoor(DoorChild& child) {
  rusage usage{};
  if (child.pid > 0) wait4(child.pid, nullptr, 0, &usage);
  if (auto found = drainers.find(child.pid); found != drainers.end()) {
    found->second.join();
    drainers.erase(found);
  }
  if (child.sysop >= 0) close(child.sysop);
  if (child.line >= 0) close(child.line);
  child = DoorChild{};
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace bench
