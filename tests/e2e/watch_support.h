// Helpers of the watching tests: a tmux server of the test's own, and the
// caller's screen as a PC caller's terminal shows the bytes the door sent.
#pragma once

#include "platform/cp437.h"
#include "tests/e2e/pty_session.h"

#include <poll.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace qrib_test {

// Runs a shell command and returns its standard output; exit status in status.
inline std::string runCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int result = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// A tmux server on a socket of its own, with one 80 x 25 window and no
// status bar.
class Tmux {
 public:
  Tmux(const std::filesystem::path& directory, const std::string& command)
      : socket_("qrib-test-" + std::to_string(getpid()) + "-" + std::to_string(counter()++)),
        config_(directory / ".tmux-test.conf") {
    runCommand("printf 'set -g status off\\n' > " + shellQuoted(config_.string()));
    runCommand(base() + " new-session -d -s watch -x 80 -y 25 -c " + shellQuoted(directory.string()) + " " +
               shellQuoted(command));
  }
  ~Tmux() {
    runCommand(base() + " kill-server 2>/dev/null");
    std::error_code ignored;
    std::filesystem::remove(config_, ignored);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // tmux key names (F7, Home, Escape, C-]) or, with literal, text.
  void sendKeys(const std::string& keys, bool literal = false) {
    runCommand(base() + " send-keys -t watch " + (literal ? "-l " : "") + shellQuoted(keys));
  }
  // The pane as text, one line per row.
  std::string text() { return runCommand(base() + " capture-pane -p -t watch"); }
  // The pane drawn again in a libvterm screen, colours included.
  void render(TermScreen& screen) {
    std::string captured = runCommand(base() + " capture-pane -p -e -t watch");
    // A line end after the last row would scroll the first one away.
    if (!captured.empty() && captured.back() == '\n') captured.pop_back();
    std::string bytes = "\x1b[H\x1b[2J";
    for (char c : captured) {
      if (c == '\n')
        bytes += "\x1b[0m\r\n";
      else
        bytes += c;
    }
    screen.feed(bytes);
  }

 private:
  static int& counter() {
    static int count = 0;
    return count;
  }
  std::string base() const { return "tmux -u -L " + socket_ + " -f " + shellQuoted(config_.string()); }

  std::string socket_;
  std::filesystem::path config_;
};

// Waits for a condition that only polling can see (a tmux pane), reading the
// door's output meanwhile so that it never blocks on a full terminal.
inline bool waitPolling(PtySession& door, const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    if (!door.pump(50)) poll(nullptr, 0, 50);
  }
  return done();
}

// The bytes a caller received, as a PC caller's terminal (ANSI-BBS, as
// SyncTERM and NetRunner have it) shows them: code page 437 glyphs, and
// ESC [2J also puts the cursor home, as ANSI.SYS did and as the door's own
// screen does.
inline void renderCallerScreen(const std::string& received, TermScreen& screen) {
  std::string bytes;
  for (std::size_t i = 0; i < received.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(received[i]);
    if (byte >= 0x80) {
      platform::appendUtf8(bytes, platform::cp437Glyph(byte));
      continue;
    }
    bytes += static_cast<char>(byte);
    if (received.compare(i, 4, "\x1b[2J") == 0) {
      bytes += "[2J\x1b[H";
      i += 3;
    }
  }
  screen.feed(bytes);
}

// A cell as the sysop sees it, whatever way the terminal was told its colour:
// the character and the PC colours (bold on colours 0 to 7 is the bright one).
struct SeenCell {
  std::string text;
  int foreground;
  int background;
  bool operator==(const SeenCell&) const = default;
};

inline void PrintTo(const SeenCell& cell, std::ostream* out) {
  *out << '\'' << cell.text << "' in " << cell.foreground << " on " << cell.background;
}

inline SeenCell seen(const TermCell& cell) {
  int foreground = cell.foreground < 0 ? 7 : pcColour(cell.foreground);
  if (cell.bold && foreground < 8) foreground += 8;
  const int background = cell.background < 0 ? 0 : pcColour(cell.background) & 7;
  return {cell.text, cell.reverse ? background : foreground, cell.reverse ? foreground : background};
}

}  // namespace qrib_test
