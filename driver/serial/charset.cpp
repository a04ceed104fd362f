// The caller's charset.
//
// Sending to a UTF-8 caller. The caller's terminal parses what it receives as
// an ANSI terminal does, and each byte goes out as what a code page 437
// terminal would make of it at that point:
// - In text, BEL, BS, HT, LF, FF and CR are acted on as controls and pass
//   unchanged; ESC passes and starts an escape sequence. Every other byte is
//   a glyph and goes out as the UTF-8 of its PC glyph: 32 to 126 as
//   themselves, 128 to 255 as code page 437 has them, 1 to 31 and 127 as the
//   PC's pictures (1 is U+263A, 16 U+25BA, 30 U+25B2, 127 U+2302), and 0 as a
//   blank, which is what the PC screen shows for it.
// - Inside an escape sequence (ESC, intermediates 20h-2Fh, a final 30h-7Eh;
//   ESC [, parameters and intermediates 20h-3Fh, a final 40h-7Eh) every byte
//   passes unchanged. A control byte there passes too: ESC starts the
//   sequence afresh, CAN and SUB cancel it, the others leave it open. A byte
//   from 128 up cannot belong to one: the sequence ends and the byte is text.
// The rule is the same for a caller without ANSI. Nothing of this keeps more
// than the phase, so text split anywhere between sends converts the same.
//
// Receiving, whatever the charset setting. BBSes that convert the door's
// output for a UTF-8 caller (ENiGMA, Synchronet) pass that caller's typing
// through unconverted, so a door set to code page 437 still gets UTF-8 from
// such callers, and code page 437 bytes from the others on the same BBS. So
// every caller's bytes are decoded alike: a well-formed UTF-8 sequence (two
// to four bytes, no overlong form, no surrogate, none above U+10FFFF) is one
// character, which becomes its code page 437 byte, or "?" when code page 437
// lacks it (the pictures of the control bytes too, which a code page 437
// caller could not type as characters either); every other byte is a code
// page 437 byte as it is (82h, a code page 437 caller's e acute, stays 82h).
// A sequence cut short gives its bytes so far as they are, and the byte that
// cut it is read afresh, so no key after it is lost. A lead byte is held
// until its character is complete or shown not to be; the reader ends the
// character (endTypedCharacter) when nothing follows it in time, so that a
// code page 437 caller's lone box-drawing byte is not held. A byte taken
// both ways (C4h 8Eh is a code page 437 caller's two glyphs, and the UTF-8 of
// U+010E) reads as UTF-8. XON and XOFF never reach the decoder: the receive
// side acts on them first.
#include "driver/serial/charset.h"

#include "driver/serial/serial_state.h"
#include "driver/setup/settings.h"
#include "platform/cp437.h"

#include <cstring>

namespace door {
namespace {

constexpr std::uint8_t escByte = 0x1B;
constexpr std::uint8_t cancelByte = 0x18;
constexpr std::uint8_t substituteByte = 0x1A;
constexpr std::uint8_t unknownCharacter = '?';

// What a byte is in text.
enum class TextRole : std::uint8_t { glyph, control, escape };

constexpr std::array<TextRole, 256> textRoles = [] {
  std::array<TextRole, 256> roles{};
  for (TextRole& role : roles) role = TextRole::glyph;
  for (const std::size_t control : {0x07u, 0x08u, 0x09u, 0x0Au, 0x0Cu, 0x0Du}) roles[control] = TextRole::control;
  roles[escByte] = TextRole::escape;
  return roles;
}();

// The phase after a byte inside an escape sequence, or ground with text
// true when the byte is text after all.
SendPhase inSequence(SendPhase phase, std::uint8_t byte, bool& text) {
  text = false;
  if (byte >= 0x80) {
    text = true;
    return SendPhase::ground;
  }
  if (byte == escByte) return SendPhase::escape;
  if (byte == cancelByte || byte == substituteByte) return SendPhase::ground;
  if (byte < 0x20 || byte == 0x7F) return phase;
  if (phase == SendPhase::escape) {
    if (byte == '[') return SendPhase::csi;
    return byte <= 0x2F ? SendPhase::escape : SendPhase::ground;
  }
  return byte <= 0x3F ? SendPhase::csi : SendPhase::ground;
}

int cp437ByteOf(std::uint32_t code) {
  const int byte = platform::unicodeToCp437(code);
  // Above ASCII only the glyphs of 128 to 255 are characters.
  return byte >= 0x80 ? byte : unknownCharacter;
}

}  // namespace

Charset callerCharset() { return serialState().charset.load(std::memory_order_relaxed); }

std::string_view charsetName(Charset which) { return which == Charset::utf8 ? "UTF-8" : "CP437"; }

void startCallerCharset() {
  SerialState& line = serialState();
  const std::string& setting = settingValue("charset");
  line.charset.store(setting == "utf8" ? Charset::utf8 : Charset::cp437);
  line.probePending = setting == "auto";
  line.sentPhase = SendPhase::ground;
}

bool charsetProbePending() { return serialState().probePending; }

void settleCallerCharset(Charset which) {
  SerialState& line = serialState();
  if (!line.probePending) return;
  line.probePending = false;
  line.sentPhase = SendPhase::ground;
  line.charset.store(which);
}

void appendUtf8ForCaller(SendPhase& phase, std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + text.size() * 3);
  char* at = out.data() + start;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (phase != SendPhase::ground) {
      bool isText = false;
      phase = inSequence(phase, byte, isText);
      if (!isText) {
        *at++ = c;
        continue;
      }
    }
    switch (textRoles[byte]) {
      case TextRole::glyph: {
        const platform::Utf8Glyph& glyph = platform::cp437GlyphUtf8(byte);
        std::memcpy(at, glyph.bytes.data(), glyph.bytes.size());
        at += glyph.length;
        break;
      }
      case TextRole::escape:
        phase = SendPhase::escape;
        *at++ = c;
        break;
      case TextRole::control:
        *at++ = c;
        break;
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string_view inCallerCharset(std::string_view text) {
  if (callerCharset() == Charset::cp437) return text;
  SerialState& line = serialState();
  line.converted.clear();
  appendUtf8ForCaller(line.sentPhase, text, line.converted);
  return line.converted;
}

std::size_t endTypedCharacter(TypingDecoder& decoder, DecodedBytes& out) {
  const std::size_t count = decoder.count;
  for (std::size_t i = 0; i < count; ++i) out[i] = decoder.held[i];
  decoder = {};
  return count;
}

std::size_t decodeTyping(TypingDecoder& decoder, std::uint8_t byte, DecodedBytes& out) {
  std::size_t count = 0;
  if (decoder.left > 0) {
    if (byte >= decoder.low && byte <= decoder.high) {
      decoder.code = (decoder.code << 6) | (byte & 0x3Fu);
      decoder.held[decoder.count++] = byte;
      decoder.low = 0x80;
      decoder.high = 0xBF;
      if (--decoder.left > 0) return 0;
      const std::uint32_t code = decoder.code;
      decoder = {};
      out[0] = static_cast<std::uint8_t>(cp437ByteOf(code));
      return 1;
    }
    // Cut short: its bytes as they are, and this byte is read afresh.
    count = endTypedCharacter(decoder, out);
  }
  std::uint8_t left = 0;
  if (byte >= 0xC2 && byte <= 0xDF) {
    decoder.code = byte & 0x1Fu;
    left = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    decoder.code = byte & 0x0Fu;
    left = 2;
    if (byte == 0xE0) decoder.low = 0xA0;   // shorter forms are overlong
    if (byte == 0xED) decoder.high = 0x9F;  // D800 to DFFF are surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    decoder.code = byte & 0x07u;
    left = 3;
    if (byte == 0xF0) decoder.low = 0x90;   // overlong
    if (byte == 0xF4) decoder.high = 0x8F;  // above U+10FFFF
  }
  if (left == 0) {
    // ASCII, or a byte that begins no character: code page 437 as it is.
    out[count++] = byte;
  } else {
    decoder.left = left;
    decoder.held[0] = byte;
    decoder.count = 1;
  }
  return count;
}

}  // namespace door
