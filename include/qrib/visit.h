// The door value: one per program, made first thing in main(). It owns the
// visit, from the command line to the exit code.
//
//   int main(int argc, char** argv) {
//     qrib::Door door(argc, argv, {.name = "hello", .version = "1.0"});
//     door.writeLine("Hello, " + qrib::toUtf8(door.caller().firstName) + "!");
//     door.wait(std::chrono::seconds(2));
//   }  // the visit ends here, exit code 0
//
// Made, it has read the command line: --help, --version, --check and --watch
// are answered there in the door's own name and the program ends; a
// malformed command line ends it with "NAME: REASON" and exit code 2. Every
// setting of the driver (--line, --charset, --log, --dir...) works, from the
// command line and from the configuration file, beside the door's own.
// Otherwise the visit has started: the drop file read, the caller's line
// open, the status line drawn, the visit log told.
//
// The visit ends once, by whichever comes first: the value going out of
// scope (main returning, or an exception passing it), end() or fail(), the
// caller hanging up, the time running out, the sysop. A door that cannot get
// the memory or the threads its start-up needs ends as runtime error 8, with
// "NAME: out of memory or threads: WHAT" on standard error. Every ending restores
// the sysop's terminal, clears the status rows, closes the line, writes the
// visit log's ending line and removes the node's watch socket.
#pragma once

#include "qrib/file.h"
#include "qrib/result.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrib {

namespace kit {
struct Attach;  // the driver's own tests: a door value over a driver they started
}  // namespace kit

// A setting the door adds to the driver's: "name value" in the
// configuration file after its fifth line, "--name value" on the command
// line (which wins), listed by --help with its help line.
struct Setting {
  std::string name{};          // lower case
  std::string values{};        // the values it takes, "on|off"; empty: any text
  std::string defaultValue{};  // what it is when not given
  std::string help{};
};

// One of the door's own files as --check reports it.
struct FileCheck {
  enum class Problem { none, spoilsVisit, endsVisit };
  std::string name;
  bool found = false;
  std::string why;  // in words: what was found, or why not
  Problem problem = Problem::none;
};

// A file found or not, by opening it for reading: why is "found", "not
// found" or "cannot be read: REASON"; the problem is none.
FileCheck checkFile(std::string_view path);

struct Identity {
  std::string name{};            // the program's name: usage, --help, --version, messages
  std::string version{};         // --version: "NAME VERSION"
  std::string title{};           // the sysop's status line; empty: the name
  std::string summary{};         // --help's first paragraph (with line ends: all of it, as it is)
  std::string logName{};         // the visit log's default name; empty: NAME.log
  std::vector<Setting> settings{};
  // The door's files for --check; nullptr: none.
  std::vector<FileCheck> (*files)() = nullptr;
};

// What the driver knows about the caller, from the drop file. Text as the
// BBS wrote it (code page 437 bytes on most BBSes).
struct Caller {
  std::string name;
  std::string firstName;
  std::string alias;
  std::string city;
  int securityLevel = 0;
  int node = 1;
  bool remote = false;  // false: the sysop's own local visit
  bool ansi = true;     // what the drop file says; Door::probeAnsi asks the terminal
};

// PC text colours.
enum class Color : std::uint8_t {
  black, blue, green, cyan, red, magenta, brown, lightGray,
  darkGray, lightBlue, lightGreen, lightCyan, lightRed, lightMagenta, yellow, white,
};

class Door {
 public:
  Door(int argc, char** argv, Identity identity);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;
  // Ends the visit with exitCode() (0 unless set) and the reason "visit
  // completed"; while an exception passes it, as runtime error 8, with
  // "NAME: ended by an exception" on standard error (a door that wants the
  // exception's text catches it inside the door's scope and calls fail).
  ~Door() noexcept(false);

  // As the drop file and the sysop's changes have it now.
  const Caller& caller() const;
  // A setting's value (the door's own or the driver's), or its default.
  std::string setting(std::string_view name) const;

  // ---- Output, to the caller and the local screen.
  // UTF-8 text, converted for the caller's charset (--charset) and the screen.
  void write(std::string_view utf8);
  void writeLine(std::string_view utf8 = {});
  // Code page 437 bytes as they are: art, and text read from files.
  void writeCp437(std::string_view bytes);
  void writeLineCp437(std::string_view bytes);
  // Nothing when the caller has no ANSI.
  void color(Color foreground, Color background = Color::black);
  // By number, as a settings file gives it (0 to 15 are the colours).
  void color(int foreground, int background);
  void clearScreen();
  // A text file (code page 437, ANSI sequences allowed) line by line; with
  // pause, a more-prompt every 24 lines. One that cannot be opened is
  // skipped.
  void showFile(std::string_view path, bool pause);
  // Asks the caller's terminal whether it does ANSI (true on a local visit).
  bool probeAnsi();

  // ---- Input: the caller's keys and the sysop's, merged. While these wait,
  // the driver's checks run: a hang-up, the caller's time running out and
  // three idle minutes end the visit; the sysop's keys act.
  // The next key as a code page 437 byte.
  char readKey();
  // A line, echoed as typed, until Enter: at most maxLength (1 to 255)
  // characters, as code page 437 bytes, or as UTF-8.
  std::string readLineCp437(std::size_t maxLength = 80);
  std::string readLine(std::size_t maxLength = 80);

  // ---- Time.
  // Waits as long, the driver's checks running as in readKey's wait: a
  // hang-up, the end of the caller's time or three minutes without a key
  // from the caller end the visit, the status line is kept up to date, the
  // sysop's function keys act (an ordinary key the sysop types meanwhile is
  // dropped); the caller's keys stay for readKey.
  void wait(std::chrono::milliseconds time);
  // Sends what was written (with the checks while the line holds it back),
  // then waits as long and nothing else: keys stay where they are, and what
  // happened meanwhile (a hang-up, the time running out) is acted on at the
  // next wait or key read.
  void pause(std::chrono::milliseconds time);
  // The caller's time left in this visit.
  std::chrono::minutes timeLeft() const;

  // ---- Shared files: opened and locked, waiting while another node holds
  // the lock, in short steps with the driver's checks (see wait), up to
  // bound; then Error busy.
  Result<SharedFile> openShared(std::string_view path, Lock lock, std::chrono::milliseconds bound);

  // ---- The visit log and the node's status.
  // One line in the visit log (UTF-8).
  void log(std::string_view utf8);
  // Text from a caller or a file, quoted, with every control byte escaped,
  // for a log line.
  static std::string quoted(std::string_view cp437);
  // A few words on what the door is doing, for the sysop's list and watchers.
  void activity(std::string_view words);
  // A message for the sysop on standard error (UTF-8), never the caller's.
  void tellSysop(std::string_view utf8);

  // ---- Ending.
  // The code the visit ends with when the value goes out of scope.
  void setExitCode(int code);
  int exitCode() const;
  // Why the visit is about to end, for the visit log's ending line; the
  // first reason noted counts (end's included).
  void noteEnding(std::string_view reason);
  // Ends the visit now; the reason goes in the visit log's ending line.
  [[noreturn]] void end(int code = 0, std::string_view reason = "visit completed");
  // Ends the visit for an error: "NAME: OPERATION FILE: REASON" for the
  // sysop and in the log, and the error's exit code.
  [[noreturn]] void fail(const Error& error, std::string_view operation, std::string_view file);
  // The same without naming what failed: "Runtime error N" alone.
  [[noreturn]] void fail(const Error& error);

 private:
  friend struct kit::Attach;
  struct Attached {};
  explicit Door(Attached);

  mutable Caller caller_;
  int exitCode_ = 0;
  int uncaught_ = 0;
  bool attached_ = false;
};

// Milliseconds on a clock that only goes forward (for timing, not the time
// of day).
std::chrono::milliseconds monotonicTime();

}  // namespace qrib
