// Starting the real qrib binary the way a BBS does: the descriptors it hands
// over (a pseudo-terminal as standard input and output, an inherited socket
// with the standard descriptors closed, or nothing but /dev/null and pipes),
// its environment and its command line. The test holds the caller's side of
// the line. All waiting is poll() with a deadline; nothing sleeps.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrib_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

enum class StandardFiles {
  nullAndPipes,    // standard input /dev/null, output and error pipes: headless
  callerTerminal,  // a pseudo-terminal as standard input and output (the caller's), error a pipe
  callerTerminalEverywhere,  // the caller's pseudo-terminal as standard error too, as node-pty gives it
  closed,          // all three closed, as a BBS that hands over only a socket may leave them
};

struct LaunchOptions {
  std::string program;                 // empty: the qrib binary
  std::vector<std::string> arguments;  // after the program name
  std::filesystem::path directory;     // the working directory
  Environment environment;             // over PATH, HOME and LANG=C.UTF-8
  StandardFiles standardFiles = StandardFiles::nullAndPipes;
  // Descriptors the door inherits: ours, and the number it has in the door.
  std::vector<std::pair<int, int>> inherited;
};

class LaunchedDoor {
 public:
  static constexpr int timedOut = -1;

  explicit LaunchedDoor(const LaunchOptions& options);
  ~LaunchedDoor();  // a door still running is killed
  LaunchedDoor(const LaunchedDoor&) = delete;
  LaunchedDoor& operator=(const LaunchedDoor&) = delete;

  // The caller's side of the line: the terminal's master, or a socket the
  // test sets (its end of a socket pair, an accepted connect-back); owned.
  void setCaller(int fd);
  int caller() const { return caller_; }
  void send(std::string_view bytes);
  // Reads until the caller has received the bytes (or done() holds).
  bool waitForCaller(std::string_view bytes, int timeoutMs);
  bool waitUntil(bool (*done)(const LaunchedDoor&, const void*), const void* context, int timeoutMs);
  const std::string& received() const { return received_; }
  // The caller hangs up: their side is closed.
  void hangUp();
  // The BBS sends the door a signal (WWIV's SIGKILL when the caller hangs up).
  void signal(int number);

  // The exit code, or timedOut after killing a door that did not end.
  int waitForExit(int timeoutMs);
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void pump(int timeoutMs);

  pid_t pid_ = -1;
  int pidFd_ = -1;
  bool exited_ = false;
  int exitCode_ = 0;
  int caller_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  std::string received_;
  std::string out_;
  std::string err_;
};

// Runs the door to its end: the exit code (timedOut when killed) and what it
// wrote to standard output and error.
struct Finished {
  int exitCode = LaunchedDoor::timedOut;
  std::string out;
  std::string err;
};
Finished runToEnd(const LaunchOptions& options, int timeoutMs = 10000);

// The qrib binary under test.
std::string qribBinary();

// A connected pair of loopback TCP sockets: first the door's, then the
// caller's (the BBS's accepted connection and the caller's client).
std::pair<int, int> tcpPair();
// A loopback TCP listener on a free port, and its port.
int tcpListener(int& port);
// A Unix socket listener at path.
int unixListener(const std::string& path);
// Accepts one connection within timeoutMs; -1 when none came.
int acceptWithin(int listener, int timeoutMs);

}  // namespace qrib_test
