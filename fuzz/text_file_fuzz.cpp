// The shared text-file reader over any bytes, with reads the input chooses:
// every text, number and end test agrees with a plain second reading of the
// rules (reference_text.h); a text never passes its limit nor holds CR, LF
// or byte 26; after a failure everything reads empty and 0; and parseNumber
// and wholeNumber agree with a plain number rule.
//
// Input: one byte placing the text (128 and up: behind a padding line, so
// that it starts up to 127 bytes before the end of the reader's first
// buffer), one byte giving the number of reads, one byte per read, then the
// file's bytes.
#include "driver/setup/text_file.h"
#include "fuzz_support.h"
#include "platform/fake.h"
#include "platform/files.h"
#include "reference_text.h"
#include "tests/support/door_reset.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

using fuzzing::check;

// Limits a text read may have: the edges and the ones the door uses.
constexpr std::array<std::size_t, 8> limits = {0, 1, 5, 12, 79, 80, 255, 5000};

void checkText(const std::string& got, const std::string& expected, std::size_t limit) {
  check(got.size() <= limit, "a text stays within its limit");
  check(got.find_first_of(std::string("\r\n\x1a", 3)) == std::string::npos, "a text holds no CR, LF or byte 26");
  check(got == expected, "a text reads as the rules say");
}

void checkNumberRule(std::string_view bytes) {
  // Every start of the bytes as a number text.
  for (std::size_t length = 0; length <= bytes.size() && length <= 48; ++length) {
    const std::string_view text = bytes.substr(0, length);
    std::int32_t value = 12345;
    const bool parsed = door::parseNumber(text, value);
    const std::optional<std::int32_t> expected = fuzzing::referenceNumber(text);
    check(parsed == expected.has_value(), "parseNumber accepts what the number rule accepts");
    check(value == expected.value_or(0), "parseNumber gives the number rule's value, 0 when it fails");
    check(door::wholeNumber(text) == fuzzing::referenceWholeNumber(text), "wholeNumber agrees with the rule");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_door::resetDoor();
  static const std::string path = fuzzing::scratchPath("t.txt");
  const int freeBefore = fuzzing::lowestFreeDescriptor();

  fuzzing::Input input(data, size);
  const std::uint8_t placement = input.byte();
  const std::size_t readCount = input.byte() % 64;
  const std::string_view reads = input.take(readCount);
  const std::string_view content = input.rest();

  std::string padding;
  if (placement >= 128) padding.assign(door::textBufferSize - 2 - (placement & 0x7F), 'p');
  std::string bytes = padding.empty() ? std::string() : padding + "\r\n";
  bytes += content;
  fuzzing::writeFile(path, bytes);

  door::TextFile file;
  check(door::openTextFile(file, path) == 0, "the text file opens");
  fuzzing::ReferenceText expected(content);
  if (!padding.empty())
    check(door::readTextLine(file) == std::string(255, 'p'), "the padding line reads cut to 255");

  for (const char read : reads) {
    const auto op = static_cast<std::uint8_t>(read);
    const bool failedBefore = door::textFileFailed(file);
    switch (op & 3) {
      case 0: {
        const std::size_t limit = limits[(op >> 2) % limits.size()];
        const std::string got = door::readTextLine(file, limit);
        checkText(got, expected.line(limit), limit);
        if (failedBefore) check(got.empty(), "after a failure a text is empty");
        break;
      }
      case 1: {
        const std::string got = door::readTextLine(file);
        checkText(got, expected.line(255), 255);
        break;
      }
      case 2: {
        const std::int32_t got = door::readNumber(file);
        check(got == expected.number(), "a number reads as the rules say");
        if (failedBefore) check(got == 0, "after a failure a number is 0");
        break;
      }
      default:
        check(door::atEndOfText(file) == expected.atEnd(), "the end test agrees with the rules");
        if (failedBefore) check(door::atEndOfText(file), "after a failure the file is at its end");
        break;
    }
    check(door::textFileFailed(file) == expected.failed(), "a read fails exactly on a malformed number");
    if (failedBefore) check(door::textFileFailed(file), "a failure is kept");
  }
  // The rest, line by line: the end comes, and nothing after a byte 26.
  for (std::size_t lines = 0; !door::atEndOfText(file); ++lines) {
    check(lines <= content.size(), "reading line by line reaches the end");
    checkText(door::readTextLine(file), expected.line(255), 255);
  }
  check(expected.atEnd(), "the end comes where the rules put it");
  check(door::readTextLine(file).empty() && door::readNumber(file) == 0, "past the end: empty and 0");
  check(door::closeTextFile(file) == 0, "the text file closes");
  check(door::closeTextFile(file) == platform::dosError::fileNotOpenForInput, "a closed file is not open");
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "no descriptor is left open");

  checkNumberRule(content);
  return 0;
}
