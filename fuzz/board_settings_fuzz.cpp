// "qribs.cfg" from any bytes: loading either gives the settings a plain
// second reading of the file gives (four 16-bit words, two names of at most
// 12 bytes) or ends with runtime error 106 exactly where that reading finds
// a malformed number or a value no word holds; no other ending, and no file
// left open.
//
// Input: the file's bytes.
#include "app/board_settings.h"
#include "tests/support/board_visit.h"
#include "fuzz_support.h"
#include "platform/fake.h"
#include "reference_text.h"
#include "tests/support/door_reset.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

using fuzzing::check;

constexpr int invalidNumericFormat = 106;

// The settings the bytes give, or nothing when loading must end with 106.
std::optional<graffiti::BoardSettings> expectedSettings(std::string_view bytes) {
  // A Windows editor's byte-order mark in front is not part of the file.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  fuzzing::ReferenceText text(bytes);
  std::int16_t words[4] = {};
  for (std::int16_t& word : words) {
    const std::int32_t value = text.number();
    if (text.failed() || value < -32768 || value > 65535) return std::nullopt;
    word = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }
  graffiti::BoardSettings settings;
  settings.entryColor = words[0];
  settings.authorColor = words[1];
  settings.separatorColor = words[2];
  settings.minSecurity = words[3];
  settings.ansiTitleFile = text.line(graffiti::titleNameLength);
  settings.asciiTitleFile = text.line(graffiti::titleNameLength);
  return settings;
}

bool same(const graffiti::BoardSettings& a, const graffiti::BoardSettings& b) {
  return a.entryColor == b.entryColor && a.authorColor == b.authorColor && a.separatorColor == b.separatorColor &&
         a.minSecurity == b.minSecurity && a.ansiTitleFile == b.ansiTitleFile && a.asciiTitleFile == b.asciiTitleFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::scratchDirectory();
  static const std::string path = fuzzing::scratchPath("qribs.cfg");
  const int freeBefore = fuzzing::lowestFreeDescriptor();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzzing::writeFile(path, bytes);

  testing_door::resetDoor();
  // Something that is neither the defaults nor what a file gives, to see
  // that loading replaces every field.
  testing_board::visit().settings = graffiti::BoardSettings{-5, -6, -7, -8, "left over", "left over"};
  const std::optional<graffiti::BoardSettings> expected = expectedSettings(bytes);
  {
    fuzzing::InScratchDirectory inside(dir);
    try {
      graffiti::loadBoardSettings(testing_board::visit());
    } catch (const platform::fake::ProgramExit& ending) {
      check(ending.code == invalidNumericFormat, "the settings end only with runtime error 106");
      check(!expected, "runtime error 106 only for a malformed number or one no word holds");
      check(fuzzing::lowestFreeDescriptor() == freeBefore, "the error leaves no file open");
      return 0;
    }
  }
  check(expected.has_value(), "a malformed number never loads");
  const graffiti::BoardSettings& got = testing_board::visit().settings;
  check(got.ansiTitleFile.size() <= graffiti::titleNameLength && got.asciiTitleFile.size() <= graffiti::titleNameLength,
        "a title name holds at most 12 bytes");
  check(same(got, *expected), "every field is what the file gives");
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "loading leaves no file open");
  return 0;
}
