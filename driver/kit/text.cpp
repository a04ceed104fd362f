// UTF-8 and code page 437.
#include "qrib/text.h"

#include "platform/cp437.h"

namespace qrib {
namespace {

constexpr char unknown = '?';

// The length of the UTF-8 sequence a lead byte starts (0: not a lead byte)
// and the bits it gives.
int sequenceLength(unsigned char lead, char32_t& bits) {
  if (lead < 0x80) { bits = lead; return 1; }
  // C0h and C1h could start only overlong forms of ASCII, so they count as no lead byte.
  if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) { bits = lead & 0x1F; return 2; }
  if ((lead & 0xF0) == 0xE0) { bits = lead & 0x0F; return 3; }
  if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) { bits = lead & 0x07; return 4; }
  return 0;
}

}  // namespace

std::string toCp437(std::string_view utf8) {
  std::string out;
  // Enough for the whole result: each pass takes at least one byte and adds exactly one.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = 0;
    const int length = sequenceLength(static_cast<unsigned char>(utf8[i]), ch);
    int taken = 1;
    // The whole sequence must lie within the text before its continuation bytes are read; one cut
    // off by the end is malformed.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (; valid && taken < length; ++taken) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(taken)]);
      if ((next & 0xC0) != 0x80) valid = false;
      else ch = (ch << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are malformed too.
    if (valid && ((length == 3 && ch < 0x800) || (length == 4 && ch < 0x10000) || (ch >= 0xD800 && ch <= 0xDFFF)))
      valid = false;
    if (!valid) {
      out += unknown;
      // Only this byte is given up and the next is read afresh, so E2h 41h gives "?A" and the
      // letter is kept.
      i += 1;
      continue;
    }
    const int byte = platform::unicodeToCp437(ch);
    out += byte < 0 ? unknown : static_cast<char>(byte);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string toUtf8(std::string_view cp437) { return platform::cp437ToUtf8(cp437); }

// Only a to z change, whatever the locale; bytes from 128 up, accented letters among them, stay as
// they are.
char upperCase(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

std::string upperCase(std::string text) {
  for (char& c : text) c = upperCase(c);
  return text;
}

}  // namespace qrib
