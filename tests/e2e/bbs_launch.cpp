// Starting the door as a BBS does.
#include "tests/e2e/bbs_launch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#ifndef QRIB_BINARY
#define QRIB_BINARY ""
#endif

namespace qrib_test {
namespace {

std::int64_t nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int msLeft(std::int64_t deadline) { return static_cast<int>(std::max<std::int64_t>(0, deadline - nowMs())); }

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what fd has now into into; closes it at its end.
void drain(int& fd, std::string& into) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    closeFd(fd);  // the end, or EIO from a terminal whose door has gone
    return;
  }
}

}  // namespace

LaunchedDoor::LaunchedDoor(const LaunchOptions& options) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (pipe2(err, O_CLOEXEC) != 0) fail("pipe2");
  if (options.standardFiles == StandardFiles::nullAndPipes && pipe2(out, O_CLOEXEC) != 0) fail("pipe2");
  std::string slavePath;
  const bool onTerminal = options.standardFiles == StandardFiles::callerTerminal ||
                        options.standardFiles == StandardFiles::callerTerminalEverywhere;
  if (onTerminal) {
    caller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (caller_ < 0 || grantpt(caller_) != 0 || unlockpt(caller_) != 0) fail("posix_openpt");
    std::array<char, 128> name{};
    if (ptsname_r(caller_, name.data(), name.size()) != 0) fail("ptsname_r");
    slavePath = name.data();
  }

  std::vector<std::string> environment = {"LANG=C.UTF-8", "TERM=xterm"};
  environment.push_back(std::string("PATH=") + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"));
  for (const char* name : {"HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  for (const auto& variable : options.environment) {
    const std::string prefix = variable.first + "=";
    std::erase_if(environment, [&prefix](const std::string& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + variable.second);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = options.program.empty() ? qribBinary() : options.program;
  std::vector<std::string> words = options.arguments;
  std::vector<char*> argv = {program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string directory = options.directory.string();

  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setsid();
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    // Out of the way of the numbers the descriptors get in the door.
    std::vector<int> moved;
    for (const auto& [ours, theirs] : options.inherited) moved.push_back(fcntl(ours, F_DUPFD_CLOEXEC, 100));
    switch (options.standardFiles) {
      case StandardFiles::nullAndPipes: {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        break;
      }
      case StandardFiles::callerTerminal:
      case StandardFiles::callerTerminalEverywhere: {
        const int terminal = open(slavePath.c_str(), O_RDWR);  // the session's controlling terminal
        if (terminal < 0) _exit(126);
        dup2(terminal, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        dup2(options.standardFiles == StandardFiles::callerTerminalEverywhere ? terminal : err[1], STDERR_FILENO);
        if (terminal > STDERR_FILENO) close(terminal);
        break;
      }
      case StandardFiles::closed:
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) close(fd);
        break;
    }
    for (std::size_t i = 0; i < moved.size(); ++i) dup2(moved[i], options.inherited[i].second);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  closeFd(out[1]);
  closeFd(err[1]);
  outPipe_ = out[0];
  errPipe_ = err[0];
  for (int fd : {outPipe_, errPipe_, caller_})
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

LaunchedDoor::~LaunchedDoor() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int* fd : {&pidFd_, &caller_, &outPipe_, &errPipe_}) closeFd(*fd);
}

void LaunchedDoor::setCaller(int fd) {
  closeFd(caller_);
  caller_ = fd;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void LaunchedDoor::send(std::string_view bytes) {
  while (!bytes.empty() && caller_ >= 0) {
    const ssize_t n = ::send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const ssize_t written = n < 0 && errno == ENOTSOCK ? write(caller_, bytes.data(), bytes.size()) : n;
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) fail("send to the door");
    pollfd ready{caller_, POLLOUT, 0};
    poll(&ready, 1, 1000);
  }
}

void LaunchedDoor::hangUp() { closeFd(caller_); }

void LaunchedDoor::pump(int timeoutMs) {
  std::array<pollfd, 4> fds{};
  std::array<int*, 4> owners{};
  nfds_t count = 0;
  for (int* fd : {&caller_, &outPipe_, &errPipe_, &pidFd_}) {
    if (*fd < 0 || (fd == &pidFd_ && exited_)) continue;
    fds[count] = {*fd, POLLIN, 0};
    owners[count++] = fd;
  }
  if (count == 0 || poll(fds.data(), count, timeoutMs) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0 || owners[i] == &pidFd_) continue;
    std::string& into = owners[i] == &caller_ ? received_ : owners[i] == &outPipe_ ? out_ : err_;
    drain(*owners[i], into);
  }
}

bool LaunchedDoor::waitUntil(bool (*done)(const LaunchedDoor&, const void*), const void* context, int timeoutMs) {
  const std::int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    if (done(*this, context)) return true;
    if (msLeft(deadline) == 0) return false;
    pump(msLeft(deadline));
  }
}

bool LaunchedDoor::waitForCaller(std::string_view bytes, int timeoutMs) {
  return waitUntil(
      [](const LaunchedDoor& door, const void* wanted) {
        return door.received_.find(*static_cast<const std::string_view*>(wanted)) != std::string::npos;
      },
      &bytes, timeoutMs);
}

void LaunchedDoor::signal(int number) {
  if (pid_ > 0 && !exited_) kill(pid_, number);
}

int LaunchedDoor::waitForExit(int timeoutMs) {
  if (exited_) return exitCode_;
  const std::int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      for (int* fd : {&caller_, &outPipe_, &errPipe_})
        if (*fd >= 0) drain(*fd, fd == &caller_ ? received_ : fd == &outPipe_ ? out_ : err_);
      return exitCode_;
    }
    if (msLeft(deadline) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      exitCode_ = timedOut;
      return timedOut;
    }
    pump(std::min(pidFd_ >= 0 ? msLeft(deadline) : 10, msLeft(deadline)));
  }
}

Finished runToEnd(const LaunchOptions& options, int timeoutMs) {
  LaunchedDoor door(options);
  Finished finished;
  finished.exitCode = door.waitForExit(timeoutMs);
  finished.out = door.out();
  finished.err = door.err();
  return finished;
}

std::string qribBinary() { return QRIB_BINARY; }

std::pair<int, int> tcpPair() {
  int port = 0;
  const int listener = tcpListener(port);
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail("connect");
  const int accepted = acceptWithin(listener, 5000);
  close(listener);
  if (accepted < 0) fail("accept");
  return {accepted, client};
}

int tcpListener(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) fail("listen");
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

int unixListener(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) fail("listen " + path);
  return fd;
}

int acceptWithin(int listener, int timeoutMs) {
  pollfd ready{listener, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace qrib_test
