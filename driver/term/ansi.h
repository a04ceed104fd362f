// The local ANSI interpreter: renders the byte stream the caller receives on
// the local console's output window. A small subset of ANSI is carried out
// (cursor moves, clears, save and restore of the cursor, colours); nothing is
// ever sent back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// The escape sequence received so far: empty while the interpreter is idle
// (the rest is in term_state.h).
const std::string& ansiSequence();

void ansiPutChar(std::uint8_t byte);
void ansiPutText(std::string_view text);

// Removes the leading run of decimal digits from text and sets value to the
// number they spell, in 16-bit arithmetic that wraps (0 without digits).
std::string takeNumber(std::string_view text, std::int16_t& value);
bool isDigitChar(std::uint8_t byte);

}  // namespace door
