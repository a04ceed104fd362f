// The caller's charset: the door keeps code page 437 inside and, for a caller
// whose terminal speaks UTF-8, sends the UTF-8 of the glyphs. What any caller
// types is decoded alike: UTF-8 characters become code page 437 bytes, and
// every other byte is taken as code page 437 already.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

enum class Charset : std::uint8_t { cp437, utf8 };

// The charset in force on the caller's line. The receive side reads it too.
Charset callerCharset();
// "CP437" or "UTF-8", for the sysop.
std::string_view charsetName(Charset charset);

// Start of a line (openPort): the charset setting decides, and "auto" starts
// on code page 437 until the probe has settled it.
void startCallerCharset();
// True while the setting is "auto" and no probe has settled it yet.
bool charsetProbePending();
// The probe's answer; nothing changes after the first.
void settleCallerCharset(Charset charset);

// ---- sending

// Where the caller's terminal stands in its parsing of what was sent: bytes
// of an escape sequence reach it unchanged.
enum class SendPhase : std::uint8_t { ground, escape, csi };

// Appends the UTF-8 form of code page 437 text to out, by the rule at the top
// of charset.cpp, carrying the phase from one call to the next.
void appendUtf8ForCaller(SendPhase& phase, std::string_view text, std::string& out);

// The bytes that go on the line for text: text itself for a code page 437
// caller; otherwise its conversion, valid until the next call.
std::string_view inCallerCharset(std::string_view text);

// ---- receiving

// What the caller types, decoded by the rule at the top of charset.cpp: the
// character the caller is in the middle of typing, and its bytes so far.
struct TypingDecoder {
  std::array<std::uint8_t, 3> held{};  // the lead byte and the continuations so far
  std::uint8_t count = 0;              // bytes held
  std::uint8_t left = 0;               // continuation bytes still due
  std::uint8_t low = 0x80;             // the range the next continuation byte must be in
  std::uint8_t high = 0xBF;
  std::uint32_t code = 0;

  bool operator==(const TypingDecoder&) const = default;
};

// One received byte can complete at most four key bytes: the three bytes of
// a character it cuts short, and itself.
inline constexpr std::size_t maxDecodedBytes = 4;
using DecodedBytes = std::array<std::uint8_t, maxDecodedBytes>;

// Takes one byte from the caller; puts the code page 437 bytes it completes
// in out and returns how many (0 while a character is incomplete).
std::size_t decodeTyping(TypingDecoder& decoder, std::uint8_t byte, DecodedBytes& out);
// The rest of the character has not come: the bytes held are code page 437
// bytes after all. Puts them in out and returns how many.
std::size_t endTypedCharacter(TypingDecoder& decoder, DecodedBytes& out);

}  // namespace door
