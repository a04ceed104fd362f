// Code page 437 and Unicode: the door keeps every text in code page 437; only
// the sysop's terminal and standard error see UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character shown for a code page 437 byte as a glyph on the PC
// screen (0 is a blank, 1 to 31 and 127 the PC's pictures).
char32_t cp437Glyph(std::uint8_t byte);

// The UTF-8 bytes of cp437Glyph(byte): one to three, every glyph being in
// the Basic Multilingual Plane.
struct Utf8Glyph {
  std::array<char, 3> bytes;
  std::uint8_t length;
};
const Utf8Glyph& cp437GlyphUtf8(std::uint8_t byte);

// The Unicode character a code page 437 byte stands for in text: control
// bytes (below 32 and 127) stand for themselves, 128 to 255 as in the glyph table.
char32_t cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte for a Unicode character, or -1 when it has none:
// ASCII as itself, 128 to 255 by their glyphs, and the pictures of the
// control bytes (as a terminal may paste them) as those bytes.
int unicodeToCp437(char32_t ch);

// Appends the UTF-8 encoding of a character.
void appendUtf8(std::string& out, char32_t ch);

// Text bytes (code page 437) as UTF-8, control bytes kept.
std::string cp437ToUtf8(std::string_view text);

// Text for a log or the sysop's terminal: as cp437ToUtf8, but every control
// byte other than a line end and a tab written as \xHH, so that text from a
// file or a caller cannot retitle, recolour or reprogram a terminal.
std::string cp437ToLogText(std::string_view text);

}  // namespace platform
