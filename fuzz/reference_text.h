// The text-file reading rules written a second time, as plainly as they can
// be, over bytes in memory: the fuzz targets compare the door's readers with
// it. Kept apart from driver/setup/text_file.cpp on purpose: it shares no
// code with it, so a fault in one is not copied into the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzing {

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "$" and hexadecimal digits whose value fits in 32 bits (taken as the bit
// pattern), or an optional sign and decimal digits within signed 32 bits.
inline std::optional<std::int32_t> referenceNumber(std::string_view text) {
  constexpr std::uint64_t tooBig = std::uint64_t{1} << 33;  // past every limit below
  if (!text.empty() && text[0] == '$') {
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
      if (hexValue(c) < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(hexValue(c));
      if (value >= tooBig) value = tooBig;
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value >= tooBig) value = tooBig;
  }
  if (negative) {
    if (value > 2147483648u) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  }
  if (value > 2147483647u) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Blanks skipped, then the whole rest a number; else 0.
inline std::int32_t referenceWholeNumber(std::string_view text) {
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  return referenceNumber(text).value_or(0);
}

// A text file's bytes read by the rules: lines end at CR LF, CR or LF; the
// first byte 26 ends the text; a number is up to 32 bytes above 32 after
// bytes up to 32, then the rest of its line; a malformed number fails the
// file, after which everything reads empty and 0.
class ReferenceText {
 public:
  explicit ReferenceText(std::string_view bytes) : text_(bytes.substr(0, bytes.find('\x1a'))) {}

  std::string line(std::size_t limit) {
    std::string out;
    if (failed_) return out;
    for (; !atLineEnd(); ++at_)
      if (out.size() < limit) out += text_[at_];
    takeLineEnd();
    return out;
  }

  std::int32_t number() {
    if (failed_) return 0;
    while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) <= 32) ++at_;
    const std::size_t start = at_;
    while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) > 32 && at_ - start < 32) ++at_;
    const std::string_view token = text_.substr(start, at_ - start);
    if (token.empty()) return 0;
    while (!atLineEnd()) ++at_;
    takeLineEnd();
    const std::optional<std::int32_t> value = referenceNumber(token);
    if (!value) failed_ = true;
    return value.value_or(0);
  }

  bool atEnd() const { return failed_ || at_ >= text_.size(); }
  bool failed() const { return failed_; }

  // How many lines a reader that reads line after line until the end sees.
  static std::size_t lineCount(std::string_view bytes) {
    ReferenceText text(bytes);
    std::size_t lines = 0;
    for (; !text.atEnd(); ++lines) text.line(0);
    return lines;
  }

 private:
  bool atLineEnd() const { return at_ >= text_.size() || text_[at_] == '\r' || text_[at_] == '\n'; }
  void takeLineEnd() {
    if (at_ >= text_.size()) return;
    if (text_[at_] == '\n') {
      ++at_;
      return;
    }
    if (text_[at_] != '\r') return;
    ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace fuzzing
