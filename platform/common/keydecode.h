// The sysop's keys: turns the bytes a terminal sends into PC key codes. Pure
// and table-driven; the Linux keyboard feeds it and keeps the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One decoded event: a key code as the keyboard service gives it (0 to 255;
// an extended key is 0 and then its scan code), or Ctrl+Break.
using KeyEvent = std::uint16_t;
inline constexpr KeyEvent ctrlBreakEvent = 0x100;

// How long the start of an escape sequence waits for its next byte before it
// counts as typed. A terminal sends a whole sequence in one write; nobody
// types Esc and a second key within 50 ms.
inline constexpr int escapePauseMs = 50;

// Longer than any key sequence a terminal sends (xterm's longest, a modified
// key as ESC [ 27 ; 5 ; 124 ~, has 12 bytes). A longer sequence is read to its
// end and dropped, so a stream of parameter bytes cannot grow the buffer.
inline constexpr std::size_t maxSequenceBytes = 32;

class KeyDecoder {
 public:
  // Decodes bytes, appending the events they complete. A sequence may be
  // split anywhere between calls.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);

  // True while the start of an escape sequence waits for the rest of it.
  bool waiting() const;

  // The pause has passed without a further byte: what waits counts as typed.
  // A lone ESC is Esc, ESC [ is Esc and '[', ESC O is Alt+O; a longer half
  // sequence is dropped.
  void pauseElapsed(std::vector<KeyEvent>& out);

  // Adds a sequence the terminal's description gives for an extended key.
  // Only CSI and SS3 shapes (ESC [ ... final, ESC O ... final) are taken,
  // since only those can be told apart from Alt+letter; false otherwise.
  // Added sequences are tried before the built-in ones.
  bool addSequence(std::string_view bytes, std::uint8_t scanCode);

 private:
  enum class State : std::uint8_t { ground, utf8, escape, csi, ss3, linuxFunction };

  void step(std::uint8_t byte, std::vector<KeyEvent>& out);
  void ground(std::uint8_t byte, std::vector<KeyEvent>& out);
  void sequenceByte(std::uint8_t byte, std::vector<KeyEvent>& out);
  void complete(std::vector<KeyEvent>& out);
  void resolveHalf(std::vector<KeyEvent>& out);
  void unicode(char32_t ch, std::vector<KeyEvent>& out);

  State state_ = State::ground;
  std::string sequence_;  // the escape sequence so far, ESC included
  bool overlong_ = false;  // the sequence passed maxSequenceBytes
  char32_t utf8Code_ = 0;
  int utf8Left_ = 0;
  int utf8Length_ = 0;
  bool afterCr_ = false;  // an LF right after a CR is the same Enter
  std::vector<std::pair<std::string, std::uint8_t>> added_;
};

}  // namespace platform
