// The caller's charset fed any bytes, cut into pieces the input chooses:
// decoding what a caller types gives the same bytes for every cut, never
// more bytes than came, loses no ASCII key, and gives back unchanged any
// bytes that hold no well-formed UTF-8 character; the conversion for a UTF-8 caller gives the same bytes
// for every cut, is always well-formed UTF-8, and text without controls reads
// back as the code page 437 bytes it came from.
#include "driver/serial/charset.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::size_t pieceLength(std::size_t seed, std::size_t at, std::size_t size) {
  return seed == 0 ? size : 1 + (seed + at * 7) % 5;
}

// Decodes as the door reads a caller: what is held at the end is given up.
std::string decode(std::string_view bytes, std::size_t seed) {
  door::TypingDecoder decoder;
  std::string out;
  door::DecodedBytes decoded{};
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t piece = pieceLength(seed, at, bytes.size());
    for (const char c : bytes.substr(at, piece)) {
      const std::size_t count = door::decodeTyping(decoder, static_cast<std::uint8_t>(c), decoded);
      if (count > door::maxDecodedBytes) std::abort();
      out.append(reinterpret_cast<const char*>(decoded.data()), count);
    }
    at += piece;
  }
  const std::size_t count = door::endTypedCharacter(decoder, decoded);
  out.append(reinterpret_cast<const char*>(decoded.data()), count);
  return out;
}

// Bytes with no lead byte that a continuation byte follows hold no UTF-8
// character of two bytes or more.
bool holdsNoCharacter(std::string_view bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (lead >= 0xC2 && lead <= 0xF4 && next >= 0x80 && next <= 0xBF) return false;
  }
  return true;
}

std::string encode(std::string_view bytes, std::size_t seed) {
  door::SendPhase phase = door::SendPhase::ground;
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t piece = pieceLength(seed, at, bytes.size());
    door::appendUtf8ForCaller(phase, bytes.substr(at, piece), out);
    at += piece;
  }
  return out;
}

// ASCII other than "?": what a malformed sequence can never eat or make.
std::string keys(std::string_view bytes) {
  std::string out;
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) < 0x80 && c != '?') out += c;
  return out;
}

// Every glyph is in the Basic Multilingual Plane: one to three bytes, no
// overlong form, no surrogate.
bool wellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const unsigned lead = at(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else {
      return false;
    }
    if (length > 1 && (at(1) < low || at(1) > high)) return false;
    if (length > 2 && (at(2) < 0x80 || at(2) > 0xBF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string decoded = decode(bytes, 0);
  for (std::size_t seed = 1; seed <= 3; ++seed)
    if (decode(bytes, seed) != decoded) std::abort();
  if (keys(decoded) != keys(bytes)) std::abort();
  if (decoded.size() > bytes.size()) std::abort();
  if (holdsNoCharacter(bytes) && decoded != bytes) std::abort();

  const std::string encoded = encode(bytes, 0);
  for (std::size_t seed = 1; seed <= 3; ++seed)
    if (encode(bytes, seed) != encoded) std::abort();
  if (!wellFormedUtf8(encoded)) std::abort();

  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte < 0x7F) || byte >= 0x80) text += c;
  }
  if (decode(encode(text, 0), 0) != text) std::abort();
  return 0;
}
