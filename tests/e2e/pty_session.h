// End-to-end harness: a program (the qrib binary, or a function in a forked
// child) on a pseudo-terminal that plays the sysop's terminal, or on plain
// pipes (headless), with an optional second pseudo-terminal as the caller's
// line. Everything the sysop's terminal receives is fed to a libvterm screen,
// so tests assert on what the sysop sees. All waiting is poll() with a
// timeout; nothing sleeps.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace qrib_test {

// One cell of the sysop's terminal.
struct TermCell {
  std::string text;  // the character as UTF-8; a blank cell is " "
  int foreground;    // the terminal's colour index, -1 for its default colour
  int background;
  bool bold;
  bool blink;
  bool reverse;
  bool underline;
};

// The PC colour (0 to 15) that a terminal colour index 0 to 15 shows; -1 for
// the default colour and indexes above 15.
int pcColour(int terminalColour);

// A terminal screen that interprets bytes as xterm would (libvterm), with the
// alternate screen. Without utf8 every byte is a character of its own, as on
// a terminal set to a single-byte charset.
class TermScreen {
 public:
  TermScreen(int rows, int columns, bool utf8 = true);
  ~TermScreen();
  TermScreen(const TermScreen&) = delete;
  TermScreen& operator=(const TermScreen&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);
  // What the terminal sends back by itself (answers to queries).
  std::string takeReplies();

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Rows and columns are 1-based. A row's text has every column, blanks too.
  std::string row(int row) const;
  std::string text() const;  // every row, each with '\n'
  TermCell cell(int column, int row) const;
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }

 private:
  friend struct TermScreenCallbacks;

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  std::string replies_;
};

struct SessionOptions {
  std::vector<std::string> arguments;  // after the program name
  // A command that runs the program (the program's path and arguments are
  // added after it), e.g. to set limits or another user first.
  std::vector<std::string> launcher;
  std::string workingDirectory;        // empty: the test's own
  // Set for the program, over a small base (PATH, HOME, LANG=C.UTF-8, TERM
  // and the sanitizers' options).
  std::vector<std::pair<std::string, std::string>> environment;
  bool sysopTerminal = true;  // false: standard input, output and error are pipes
  bool stderrToPipe = false;  // with a terminal: standard error to a pipe of its own
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  // When set, a second pseudo-terminal is the caller's line and the path of
  // its slave is put in this environment variable (e.g. "DOOR_COM1").
  std::string callerLineVariable;
};

class PtySession {
 public:
  static constexpr int timedOut = -1;

  // Runs the qrib binary.
  explicit PtySession(SessionOptions options);
  // Runs body in a forked child instead; its result is the exit code. For
  // tests of the platform itself.
  PtySession(SessionOptions options, const std::function<int()>& body);
  ~PtySession();  // a child still running is killed
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // Bytes typed at the sysop's terminal (headless: written to standard input).
  void send(std::string_view bytes);
  // Reads what arrives within timeoutMs; false when nothing came.
  bool pump(int timeoutMs);
  // Reads until the text is on the screen (anywhere, or in the row).
  bool waitForText(std::string_view text, int timeoutMs);
  bool waitForText(int row, std::string_view text, int timeoutMs);
  // Reads until the sysop's terminal (headless: standard output) has received
  // the bytes.
  bool waitForOutput(std::string_view bytes, int timeoutMs);
  bool waitForErrorOutput(std::string_view bytes, int timeoutMs);
  // Reads until done() holds.
  bool waitUntil(const std::function<bool()>& done, int timeoutMs);
  // The sysop resizes the terminal window (the program gets SIGWINCH).
  void resize(int rows, int columns);
  // The sysop's terminal goes away (its master side is closed).
  void hangUpTerminal();
  // The exit code (128 + the signal for a killed child), or timedOut after
  // killing a child that did not end in time. Reads output meanwhile.
  int waitForExit(int timeoutMs);
  bool exited() const { return exited_; }

  // Everything the sysop's terminal (headless: standard output) received.
  const std::string& output() const { return output_; }
  // Standard error, when it has a pipe of its own.
  const std::string& errorOutput() const { return errorOutput_; }
  TermScreen& screen() { return screen_; }
  // The sysop's terminal's modes, as a program there would find them now,
  // and as they were before the program started.
  termios terminalModes() const;
  const termios& initialTerminalModes() const { return initialModes_; }

  // The caller's line (only with callerLineVariable).
  const std::string& linePath() const { return linePath_; }
  void sendToLine(std::string_view bytes);
  bool waitForLine(std::string_view bytes, int timeoutMs);
  const std::string& lineOutput() const { return lineOutput_; }
  void hangUpLine();  // closes the caller's side
  // The caller's side itself, non-blocking: the line's master, and the
  // sysop's terminal's master (the caller's when the door runs over stdio).
  int lineFd() const { return lineMaster_; }
  int terminalFd() const { return master_; }

 private:
  void spawn(const std::function<int()>* body);
  bool readFrom(int& fd, std::string& into, bool toScreen);

  SessionOptions options_;
  TermScreen screen_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = 0;
  int pidFd_ = -1;
  int master_ = -1;  // the sysop's terminal, our side
  int slave_ = -1;   // kept open: modes can be read after the program ends
  termios initialModes_{};
  int stdinPipe_ = -1;
  int stdoutPipe_ = -1;
  int stderrPipe_ = -1;
  int lineMaster_ = -1;
  int lineSlave_ = -1;
  std::string linePath_;
  std::string output_;
  std::string errorOutput_;
  std::string lineOutput_;
};

}  // namespace qrib_test
