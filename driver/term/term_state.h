// The terminal's part of the driver's state: the local ANSI interpreter's
// sequence and saved cursor, and what key input holds between calls. The
// terminal's files keep nothing of their own.
#pragma once

#include "driver/serial/charset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

struct TermState {
  // The escape sequence received so far; its length is the interpreter's
  // state: 0 idle, 1 ESC seen, 2 ESC "[" seen, 3 and up collecting
  // parameters (ansi.cpp). Like every door string it holds at most 255 bytes.
  std::string ansiSequence;
  // Text given to the interpreter and not yet shown on the console: only
  // text, CR, LF and whole colour and column sequences, left idle
  // (ansi.cpp); the attribute as it stands after it, and its LF count.
  std::string heldText;
  std::uint8_t heldAttribute = 7;
  std::size_t heldLineEnds = 0;
  // The last pieces of held text that ended in CR LF: where the LF is, the
  // LFs up to it and the attribute after it, the newest at
  // heldEnds[(heldEndCount - 1) % size].
  struct HeldEnd {
    std::size_t lineFeedAt = 0;
    std::size_t lineEnds = 0;
    std::uint8_t attribute = 7;
    bool operator==(const HeldEnd&) const = default;
  };
  std::array<HeldEnd, 32> heldEnds{};
  std::size_t heldEndCount = 0;
  std::int16_t savedCursorRow = 1;
  std::int16_t savedCursorColumn = 1;
  // True while the caller's last byte taken was CR and the next one has not
  // been looked at (input.h).
  bool afterCallerCr = false;
  // The caller's decoded keys taken from the ring but not handed out yet,
  // and the character being typed (input.cpp).
  std::string callerAhead;
  TypingDecoder typing;

  bool operator==(const TermState&) const = default;
};

// The one terminal part of this process's driver.
TermState& termState();

}  // namespace door
