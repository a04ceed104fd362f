// End-to-end harness: pseudo-terminals, pipes, a forked child and a libvterm
// screen of what the sysop's terminal received.
#include "tests/e2e/pty_session.h"

#include "platform/cp437.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, 1000);
      continue;
    }
    if (n <= 0) fail("write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A pseudo-terminal pair: the master, and the slave's path.
int openMaster(std::string& slavePath) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
  std::array<char, 128> name{};
  if (ptsname_r(master, name.data(), name.size()) != 0) fail("ptsname_r");
  slavePath = name.data();
  return master;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void makePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
}

// The base environment of the program, then the options' variables over it.
std::vector<std::string> environmentFor(const SessionOptions& options, const std::string& linePath) {
  std::vector<std::pair<std::string, std::string>> vars;
  const auto set = [&vars](const std::string& name, const std::string& value) {
    for (auto& [n, v] : vars)
      if (n == name) {
        v = value;
        return;
      }
    vars.emplace_back(name, value);
  };
  const char* path = std::getenv("PATH");
  set("PATH", path != nullptr ? path : "/usr/bin:/bin");
  if (const char* home = std::getenv("HOME")) set("HOME", home);
  set("LANG", "C.UTF-8");
  set("TERM", options.term);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) set(name, value);
  if (!options.callerLineVariable.empty()) set(options.callerLineVariable, linePath);
  for (const auto& [name, value] : options.environment) set(name, value);
  std::vector<std::string> result;
  for (const auto& [name, value] : vars) result.push_back(name + "=" + value);
  return result;
}

}  // namespace

int pcColour(int terminalColour) {
  // ANSI order (red 1, green 2, yellow 3, blue 4, ...) to PC (blue 1, green 2, cyan 3, red 4, ...).
  constexpr std::array<int, 8> pc = {0, 4, 2, 6, 1, 5, 3, 7};
  if (terminalColour < 0 || terminalColour > 15) return -1;
  return pc[static_cast<std::size_t>(terminalColour & 7)] + (terminalColour & 8);
}

// ---- the screen

struct TermScreenCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<TermScreen*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static void output(const char* bytes, std::size_t length, void* user) {
    static_cast<TermScreen*>(user)->replies_.append(bytes, length);
  }
};

namespace {
const VTermScreenCallbacks screenCallbacks = {
    nullptr, nullptr, nullptr, TermScreenCallbacks::settermprop, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

TermScreen::TermScreen(int rows, int columns, bool utf8)
    : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_output_set_callback(vt_, TermScreenCallbacks::output, this);
  vterm_screen_reset(screen_, 1);
}

TermScreen::~TermScreen() { vterm_free(vt_); }

void TermScreen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void TermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

std::string TermScreen::takeReplies() { return std::exchange(replies_, {}); }

TermCell TermScreen::cell(int column, int row) const {
  VTermScreenCell raw{};
  TermCell result{" ", -1, -1, false, false, false, false};
  if (vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw) == 0) return result;
  if (raw.chars[0] != 0 && raw.chars[0] != 0xFFFFFFFFu) {
    result.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) platform::appendUtf8(result.text, static_cast<char32_t>(raw.chars[i]));
  }
  const auto index = [](const VTermColor& colour, bool isDefault) {
    if (isDefault || !VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    return static_cast<int>(colour.indexed.idx);
  };
  result.foreground = index(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
  result.background = index(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
  result.bold = raw.attrs.bold != 0;
  result.blink = raw.attrs.blink != 0;
  result.reverse = raw.attrs.reverse != 0;
  result.underline = raw.attrs.underline != 0;
  return result;
}

std::string TermScreen::row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    text += cell(column, row).text;
    if (raw.width == 2) ++column;
  }
  return text;
}

std::string TermScreen::text() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += row(r) + "\n";
  return all;
}

int TermScreen::cursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row + 1;
}

int TermScreen::cursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col + 1;
}

// ---- the session

PtySession::PtySession(SessionOptions options) : options_(std::move(options)), screen_(options_.rows, options_.columns) {
  spawn(nullptr);
}

PtySession::PtySession(SessionOptions options, const std::function<int()>& body)
    : options_(std::move(options)), screen_(options_.rows, options_.columns) {
  spawn(&body);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int* fd : {&pidFd_, &master_, &slave_, &stdinPipe_, &stdoutPipe_, &stderrPipe_, &lineMaster_, &lineSlave_})
    closeFd(*fd);
}

void PtySession::spawn(const std::function<int()>* body) {
  std::string slavePath;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, execFailed[2] = {-1, -1};
  if (options_.sysopTerminal) {
    master_ = openMaster(slavePath);
    const winsize size{static_cast<unsigned short>(options_.rows), static_cast<unsigned short>(options_.columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    slave_ = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open " + slavePath);
    tcgetattr(slave_, &initialModes_);
  } else {
    makePipe(in);
    makePipe(out);
  }
  if (!options_.sysopTerminal || options_.stderrToPipe) makePipe(err);
  if (!options_.callerLineVariable.empty()) {
    lineMaster_ = openMaster(linePath_);
    // Held open here too, raw, so that bytes sent before the program sets the
    // line up are neither echoed nor lost.
    lineSlave_ = open(linePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (lineSlave_ < 0) fail("open " + linePath_);
    termios raw{};
    tcgetattr(lineSlave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(lineSlave_, TCSANOW, &raw);
  }

  const std::vector<std::string> environment = environmentFor(options_, linePath_);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string program = QRIB_BINARY;
  std::vector<char*> argv;
  for (const std::string& word : options_.launcher) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  const std::string binary = argv.front();
  for (const std::string& argument : options_.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (body == nullptr) makePipe(execFailed);

  // Unwritten stdio buffers would otherwise be written twice, the child's
  // copy onto its terminal.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setsid();
    if (options_.sysopTerminal) {
      // The first terminal a session leader opens becomes its controlling one.
      const int terminal = open(slavePath.c_str(), O_RDWR);
      if (terminal < 0) _exit(126);
      ioctl(terminal, TIOCSCTTY, 0);
      dup2(terminal, STDIN_FILENO);
      dup2(terminal, STDOUT_FILENO);
      dup2(options_.stderrToPipe ? err[1] : terminal, STDERR_FILENO);
      if (terminal > STDERR_FILENO) close(terminal);
    } else {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
    }
    if (!options_.workingDirectory.empty() && chdir(options_.workingDirectory.c_str()) != 0) _exit(126);
    if (body == nullptr) {
      execve(binary.c_str(), argv.data(), envp.data());
      const int saved = errno;
      [[maybe_unused]] const ssize_t written = write(execFailed[1], &saved, sizeof saved);
      _exit(127);
    }
    // In-process: the inherited environment, with the session's variables.
    for (int* fd : {&master_, &slave_, &lineMaster_, &lineSlave_}) closeFd(*fd);
    for (int* end : {&in[1], &out[0], &err[0]}) closeFd(*end);
    for (const std::string& entry : environment) {
      const std::size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    _exit((*body)());
  }

  for (int* end : {&in[0], &out[1], &err[1], &execFailed[1]}) closeFd(*end);
  stdinPipe_ = in[1];
  stdoutPipe_ = out[0];
  stderrPipe_ = err[0];
  if (execFailed[0] >= 0) {
    int childErrno = 0;
    const ssize_t got = read(execFailed[0], &childErrno, sizeof childErrno);
    closeFd(execFailed[0]);
    if (got == sizeof childErrno) {
      errno = childErrno;
      fail("exec " + binary);
    }
  }
  for (int fd : {master_, stdoutPipe_, stderrPipe_, lineMaster_})
    if (fd >= 0) setNonBlocking(fd);
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

termios PtySession::terminalModes() const {
  termios modes{};
  if (slave_ >= 0) tcgetattr(slave_, &modes);
  return modes;
}

void PtySession::send(std::string_view bytes) { writeAll(options_.sysopTerminal ? master_ : stdinPipe_, bytes); }

void PtySession::sendToLine(std::string_view bytes) { writeAll(lineMaster_, bytes); }

void PtySession::hangUpLine() { closeFd(lineMaster_); }

void PtySession::hangUpTerminal() { closeFd(master_); }

// Reads what fd has now. A pipe's end of file closes it; a terminal master
// never ends here, since the harness keeps its slave open.
bool PtySession::readFrom(int& fd, std::string& into, bool toScreen) {
  bool any = false;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
      into.append(got);
      if (toScreen) {
        screen_.feed(got);
        // A real terminal answers queries by itself.
        const std::string replies = screen_.takeReplies();
        if (!replies.empty()) writeAll(master_, replies);
      }
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && fd != master_ && fd != lineMaster_) closeFd(fd);
    return any;
  }
}

bool PtySession::pump(int timeoutMs) {
  std::array<pollfd, 4> fds{};
  std::array<int*, 4> owners{};
  nfds_t count = 0;
  for (int* fd : {&master_, &stdoutPipe_, &stderrPipe_, &lineMaster_}) {
    if (*fd < 0) continue;
    fds[count] = {*fd, POLLIN, 0};
    owners[count] = fd;
    ++count;
  }
  if (count == 0) return false;
  if (poll(fds.data(), count, timeoutMs) <= 0) return false;
  bool any = false;
  for (nfds_t i = 0; i < count; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    int& fd = *owners[i];
    if (&fd == &master_ || &fd == &stdoutPipe_)
      any |= readFrom(fd, output_, &fd == &master_);
    else if (&fd == &stderrPipe_)
      any |= readFrom(fd, errorOutput_, false);
    else
      any |= readFrom(fd, lineOutput_, false);
  }
  return any;
}

bool PtySession::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  const std::int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    if (done()) return true;
    if (msLeft(deadline) == 0) return false;
    pump(msLeft(deadline));
  }
}

bool PtySession::waitForText(std::string_view text, int timeoutMs) {
  return waitUntil([&] { return screen_.text().find(text) != std::string::npos; }, timeoutMs);
}

bool PtySession::waitForText(int row, std::string_view text, int timeoutMs) {
  return waitUntil([&] { return screen_.row(row).find(text) != std::string::npos; }, timeoutMs);
}

bool PtySession::waitForOutput(std::string_view bytes, int timeoutMs) {
  return waitUntil([&] { return output_.find(bytes) != std::string::npos; }, timeoutMs);
}

bool PtySession::waitForErrorOutput(std::string_view bytes, int timeoutMs) {
  return waitUntil([&] { return errorOutput_.find(bytes) != std::string::npos; }, timeoutMs);
}

bool PtySession::waitForLine(std::string_view bytes, int timeoutMs) {
  return waitUntil([&] { return lineOutput_.find(bytes) != std::string::npos; }, timeoutMs);
}

void PtySession::resize(int rows, int columns) {
  const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  ioctl(master_, TIOCSWINSZ, &size);
  screen_.resize(rows, columns);
}

int PtySession::waitForExit(int timeoutMs) {
  if (exited_) return exitCode_;
  const std::int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      while (pump(0)) {
      }
      return exitCode_;
    }
    if (msLeft(deadline) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      exitCode_ = timedOut;
      return timedOut;
    }
    // The pidfd wakes the poll when the child ends; without one, look again
    // every 10 ms while reading its output.
    if (pidFd_ >= 0) {
      std::array<pollfd, 5> fds{};
      nfds_t count = 0;
      fds[count++] = {pidFd_, POLLIN, 0};
      for (int fd : {master_, stdoutPipe_, stderrPipe_, lineMaster_})
        if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
      if (poll(fds.data(), count, msLeft(deadline)) > 0) pump(0);
    } else {
      pump(std::min(10, msLeft(deadline)));
    }
  }
}

}  // namespace qrib_test
