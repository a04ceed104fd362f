// The reading rules for text files.
#include "driver/setup/text_file.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace door {
namespace {

constexpr char endOfFileMark = 26;

// The next byte without taking it, or -1 at the end of the text. A read
// error ends the text and is remembered.
int peek(TextFile& file) {
  if (file.endOfText || file.error != 0) return -1;
  if (file.start == file.end) {
    std::size_t got = 0;
    const std::size_t want = file.bytesLeft < 0 ? file.buffer.size()
                                                : std::min(file.buffer.size(), static_cast<std::size_t>(file.bytesLeft));
    int err = 0;
    if (want > 0)
      err = file.positioned ? platform::readFileAt(file.fd, file.bytesRead, file.buffer.data(), want, got)
                            : platform::readFile(file.fd, file.buffer.data(), want, got);
    if (err != 0) {
      file.error = err;
      return -1;
    }
    if (file.bytesLeft >= 0) file.bytesLeft -= static_cast<std::int64_t>(got);
    file.bytesRead += static_cast<std::int64_t>(got);
    file.start = 0;
    file.end = got;
    if (got == 0) {
      file.endOfText = true;
      return -1;
    }
  }
  const char c = file.buffer[file.start];
  if (c == endOfFileMark) {
    file.endOfText = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

void take(TextFile& file) { ++file.start; }

// Takes a line end (CR, CR LF or LF) when one is next; true if it did.
bool takeLineEnd(TextFile& file) {
  const int c = peek(file);
  if (c == '\n') {
    take(file);
    ++file.line;
    return true;
  }
  if (c != '\r') return false;
  take(file);
  if (peek(file) == '\n') take(file);
  ++file.line;
  return true;
}

void skipRestOfLine(TextFile& file) {
  for (int c = peek(file); c >= 0 && c != '\r' && c != '\n'; c = peek(file)) take(file);
  takeLineEnd(file);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first line end or byte 26 in [begin, end), or end. Sixteen bytes at
// a time (eight without SSE2) are passed over while none of them is one of
// the three (other control bytes, such as the ESC of colour sequences, do
// not stop it).
const char* lineStop(const char* begin, const char* end) {
  const char* at = begin;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), mark = _mm_set1_epi8(endOfFileMark);
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                      _mm_cmpeq_epi8(bytes, mark));
    if (const int found = _mm_movemask_epi8(hits); found != 0) return at + __builtin_ctz(static_cast<unsigned>(found));
  }
  if (at != end && end - begin >= 16) {
    // The last sixteen bytes, those before at left out.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                      _mm_cmpeq_epi8(bytes, mark));
    const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(hits)) >> (at - (end - 16));
    return found != 0 ? at + __builtin_ctz(found) : end;
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const auto hasZeroByte = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
  for (std::uint64_t word = 0; end - at >= 8; at += 8) {
    std::memcpy(&word, at, 8);
    if ((hasZeroByte(word ^ (ones * '\r')) | hasZeroByte(word ^ (ones * '\n')) |
         hasZeroByte(word ^ (ones * endOfFileMark))) != 0)
      break;
  }
#endif
  while (at != end && *at != '\r' && *at != '\n' && *at != endOfFileMark) ++at;
  return at;
}

}  // namespace

bool parseNumber(std::string_view text, std::int32_t& value) {
  value = 0;
  if (!text.empty() && text.front() == '$') {
    // Hexadecimal: the digits are the 32-bit pattern ($FFFFFFFF is -1);
    // leading zeros do not count against the eight digits.
    text.remove_prefix(1);
    if (text.empty()) return false;
    std::uint32_t bits = 0;
    for (char c : text) {
      const int digit = hexDigit(c);
      if (digit < 0 || (bits >> 28) != 0) return false;
      bits = bits << 4 | static_cast<std::uint32_t>(digit);
    }
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  // Decimal with an optional sign; the sign is not taken before "$".
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
  }
  if (negative) magnitude = -magnitude;
  if (magnitude > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(magnitude);
  return true;
}

std::int32_t wholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::int32_t value = 0;
  return parseNumber(text, value) ? value : 0;
}

int openTextFile(TextFile& file, std::string_view dosPath) {
  file = TextFile{};
  return platform::openFile(dosPath, platform::OpenMode::read, file.fd);
}

void skipByteOrderMark(TextFile& file) {
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  if (peek(file) < 0 || file.start != 0 || file.end < mark.size()) return;
  if (std::string_view(file.buffer.data(), mark.size()) == mark) file.start = mark.size();
}

std::string readTextLine(TextFile& file, std::size_t limit) {
  std::string line;
  readTextLine(file, limit, line);
  return line;
}

void readTextLine(TextFile& file, std::size_t limit, std::string& line) {
  line.clear();
  // A buffer's worth at a time: up to the next line end or byte 26, which
  // peek() then deals with.
  while (peek(file) >= 0) {
    const char* const begin = file.buffer.data() + file.start;
    const char* const end = file.buffer.data() + file.end;
    const char* const stop = lineStop(begin, end);
    const auto length = static_cast<std::size_t>(stop - begin);
    line.append(begin, std::min(length, limit - std::min(limit, line.size())));
    file.start += length;
    if (stop == end) continue;
    // A line end wholly in the buffer is taken here; any other stop (a byte
    // 26, a CR at the buffer's end) as the rules say below.
    const std::size_t ending = *stop == '\n' ? 1 : *stop == '\r' && stop + 1 != end && stop[1] == '\n' ? 2 : 0;
    if (ending == 0) break;
    file.start += ending;
    ++file.line;
    return;
  }
  takeLineEnd(file);
  if (file.error != 0) line.clear();
}

std::string_view readTextLineView(TextFile& file, std::size_t limit, std::string& spill) {
  if (peek(file) >= 0) {
    const char* const begin = file.buffer.data() + file.start;
    const char* const end = file.buffer.data() + file.end;
    const char* const stop = lineStop(begin, end);
    if (stop != end) {
      const std::size_t ending = *stop == '\n' ? 1 : *stop == '\r' && stop + 1 != end && stop[1] == '\n' ? 2 : 0;
      if (ending != 0) {
        const auto length = static_cast<std::size_t>(stop - begin);
        file.start += length + ending;
        ++file.line;
        return std::string_view(begin, std::min(length, limit));
      }
    }
  }
  readTextLine(file, limit, spill);
  return spill;
}

std::int32_t readNumber(TextFile& file) {
  int c = peek(file);
  while (c >= 0 && c <= ' ') {
    if (!takeLineEnd(file)) take(file);
    c = peek(file);
  }
  file.numberLine = file.line;
  std::string token;
  while (c > ' ' && token.size() < maxNumberLength) {
    token += static_cast<char>(c);
    take(file);
    c = peek(file);
  }
  file.numberText = token;
  if (token.empty()) return 0;  // the end of the file: no error
  // The rest of the number's line (a line end right after it included).
  if (c != '\r' && c != '\n') {
    skipRestOfLine(file);
  } else {
    takeLineEnd(file);
  }
  std::int32_t value = 0;
  if (file.error != 0) return 0;
  if (!parseNumber(token, value)) {
    file.error = platform::dosError::invalidNumericFormat;
    return 0;
  }
  return value;
}

bool atEndOfText(TextFile& file) { return peek(file) < 0; }

int closeTextFile(TextFile& file) {
  if (file.fd < 0) return platform::dosError::fileNotOpenForInput;
  const int err = platform::closeFile(file.fd);
  file.fd = -1;
  return err;
}

}  // namespace door
