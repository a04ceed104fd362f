// The one exit path, signals, the command line and the environment.
#include "platform/process.h"

#include "../common/internal.h"
#include "linux.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/presenter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <utility>

namespace platform {
namespace {

// A door that reports in a loop while the presenter holds standard error
// cannot grow the held reports past this.
constexpr std::size_t heldReportLimit = 64 * 1024;

// The program's own state (the signal handlers' pipe and flag apart).
struct Process {
  // What the reports on standard error begin with: the door's name.
  std::string name = "qrib";
  std::vector<std::string> parameters;
  ExitHandler handler = nullptr;
  bool exiting = false;
  ProgramEnding ending;
  bool endingNoted = false;
  // Reports made while the presenter draws on the terminal that is also
  // standard error; written once it has given the terminal back.
  std::string heldReports;
  // Where reports go in place of standard error, while one is set.
  ReportSink reportSink = nullptr;
};

Process process;

void noteEnding(EndingCause cause, int code, int signalNumber = 0) {
  if (process.endingNoted) return;
  process.endingNoted = true;
  process.ending = {cause, code, signalNumber, {}};
}

// Written by the signal handlers; read by the main line at its next wait.
volatile std::sig_atomic_t pendingSignal = 0;
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int number) {
  const int saved = errno;
  if (pendingSignal == 0) pendingSignal = number;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void endProcess(int code) {
  linux_::stopWatchServer();
  linux_::stopPresenter();
  std::fflush(nullptr);
  _exit(code);
}

void runHandlerOnce() {
  if (process.exiting) return;
  process.exiting = true;
  if (process.handler != nullptr) process.handler();
}

void writeConsole(const std::string& text) {
  for (char c : text) consoleWrite(static_cast<std::uint8_t>(c));
}

}  // namespace

namespace linux_ {

// A descriptor of 0 to 2 that is closed would be the next one the door opens
// (a pipe of its own, the line's device, a file), and what then reads
// standard input or writes standard output would reach that instead.
void openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd) _exit(1);  // the lowest free descriptor is fd itself
  }
}

void initProcess(int argc, char** argv) {
  openStandardDescriptors();
  // Before the door opens anything: a descriptor handed over as the line
  // must never be one of the door's own.
  noteInheritedDescriptors();
  for (int i = 1; i < argc; ++i) process.parameters.emplace_back(argv[i]);
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror((process.name + ": pipe").c_str());
    _exit(1);
  }
  // Without it a wait would not wake for what the line's receive side stored.
  if (wakeDescriptor() < 0) {
    std::perror((process.name + ": eventfd").c_str());
    _exit(1);
  }
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  // A hung-up line must show as a failed write, never kill the door.
  signal(SIGPIPE, SIG_IGN);
}

int signalFd() { return signalPipe[0]; }

bool programEnding() { return process.exiting; }

void handlePendingSignal() {
  const int number = pendingSignal;
  if (number == 0) return;
  pendingSignal = 0;
  char drain[64];
  while (read(signalPipe[0], drain, sizeof drain) > 0) {
  }
  noteEnding(EndingCause::signal, number == SIGINT ? 255 : 0, number);
  if (number == SIGINT) ctrlBreak();
  // SIGTERM and SIGHUP end the door as a lost carrier does.
  exitProgram(0);
}

}  // namespace linux_

void startProcess(int argc, char** argv) { linux_::initProcess(argc, argv); }

void setExitHandler(ExitHandler h) { process.handler = h; }

const ProgramEnding& programEnding() { return process.ending; }

void exitProgram(int code) {
  noteEnding(EndingCause::exitCall, code);
  if (process.exiting) endProcess(code);  // an ending inside the exit handler
  runHandlerOnce();
  presentScreen();
  endProcess(code);
}

void runtimeError(int number) { runtimeError(number, {}, {}); }

void runtimeError(int number, std::string_view operation, std::string_view fileName) {
  const std::string context = operation.empty() ? std::string() : runtimeErrorContext(number, operation, fileName);
  noteEnding(EndingCause::runtimeError, number);
  if (process.ending.cause == EndingCause::runtimeError && process.ending.context.empty())
    process.ending.context = context;
  const bool wasExiting = process.exiting;
  runHandlerOnce();
  const std::string text = runtimeErrorText(number);
  writeConsole(text + "\r\n");
  // Also where the sysop finds it once the screen is gone: standard error,
  // held while the screen holds that terminal.
  if (!context.empty()) reportToStderr(process.name + ": " + context + "\n");
  reportToStderr(text + "\n");
  if (!wasExiting) presentScreen();
  endProcess(number);
}

void ctrlBreak() {
  noteEnding(EndingCause::ctrlBreak, 255);
  writeConsole("^C\r\n");
  exitProgram(255);
}

namespace {

// The same open file: one inode, or one terminal (each open of a terminal
// has the same device number).
bool sameFile(int a, int b) {
  struct stat first{}, second{};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) return first.st_rdev == second.st_rdev;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

// A caller is only ever behind a terminal or a socket: standard error shared
// with a pipe or a file (a sysop's `2>&1 | less`) is still the sysop's.
bool stderrSharesStandardIo() {
  struct stat error{};
  if (fstat(STDERR_FILENO, &error) != 0 || !(isatty(STDERR_FILENO) != 0 || S_ISSOCK(error.st_mode))) return false;
  return sameFile(STDERR_FILENO, STDIN_FILENO) || sameFile(STDERR_FILENO, STDOUT_FILENO);
}

void divertReports(ReportSink sink) { process.reportSink = sink; }

void writeStandardError(std::string_view bytes) { writeAll(STDERR_FILENO, std::string(bytes)); }

void reportToStderr(std::string_view text) {
  if (process.reportSink != nullptr) {
    // Taken away while it runs: a report the sink makes itself is written.
    const ReportSink sink = std::exchange(process.reportSink, nullptr);
    sink(text);
    process.reportSink = sink;
    return;
  }
  const std::string utf8 = cp437ToLogText(text);
  if (!linux_::presenterHoldsStderr()) {
    writeAll(STDERR_FILENO, utf8);
    return;
  }
  process.heldReports.append(utf8, 0, heldReportLimit - std::min(heldReportLimit, process.heldReports.size()));
}

void linux_::releaseStderr() { writeAll(STDERR_FILENO, std::exchange(process.heldReports, {})); }

bool runCommandInterpreter(const std::string& program, std::string_view banner) {
  // The sysop's terminal is where the presenter drew and read keys; standard
  // error may be the BBS's log, and a shell with no terminal there runs
  // without a prompt.
  const bool outputIsTerminal = isatty(STDOUT_FILENO) != 0;
  const bool inputIsTerminal = isatty(STDIN_FILENO) != 0;
  if (!banner.empty()) writeAll(STDOUT_FILENO, cp437ToUtf8(banner) + "\r\n");
  // As system() does: the interpreter gets the terminal's Ctrl+C, the door
  // ignores it while it waits.
  struct sigaction ignore{}, savedInt{}, savedQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &savedInt);
  sigaction(SIGQUIT, &ignore, &savedQuit);
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here: the door has other threads.
    if (outputIsTerminal) {
      if (!inputIsTerminal) dup2(STDOUT_FILENO, STDIN_FILENO);
      dup2(STDOUT_FILENO, STDERR_FILENO);
    }
    // Whatever the door holds open (the caller's line, above all) stays with
    // the door, even where close-on-exec was not set.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(number, &standard, nullptr);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool started = child > 0;
  if (started) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  }
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
  return started;
}

std::string currentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

int changeDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? 0 : dosErrorFromErrno(errno); }

const std::vector<std::string>& commandLine() { return process.parameters; }

void setProgramName(std::string_view name) { process.name = name; }

const char* environment(const char* name) { return std::getenv(name); }

}  // namespace platform
