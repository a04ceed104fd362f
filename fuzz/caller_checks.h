// Checks of what start-up leaves behind, shared by the targets that run it:
// the caller record's bounds, the setup failure's message, and the --check
// report, read back field by field.
#pragma once

#include "driver/setup/caller_record.h"
#include "driver/supervise/check.h"
#include "fuzz_support.h"
#include "platform/cp437.h"
#include "platform/fake.h"
#include "reference_text.h"

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

inline bool holdsLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos;
}

// What every finished start-up promises, whichever reader ran.
inline void checkRecordBounds(const door::CallerRecord& r) {
  for (const std::string* text : {&r.userName, &r.firstName, &r.city, &r.phoneNumber, &r.dropFileDir, &r.alias})
    check(text->size() <= door::maxStringLength, "a record string holds at most 255 bytes");
  check(r.comPort != 0 || r.baudRate == 0, "port 0 is a local visit");
  check(r.baudRate == 0 || (r.comPort >= 1 && r.comPort <= 4), "a remote visit names a port the door can open");
  check(r.firstName == r.userName.substr(0, r.userName.find(' ')), "firstName is userName up to its first blank");
  check(r.irqOverride >= 0 && r.irqOverride <= 15, "irqOverride is an interrupt line");
}

// A setup failure: exit code 0, and the message on standard error as a log
// line: marked, no bells, ended with a line feed.
inline void checkSetupFailure(int code) {
  check(code == 0, "start-up ends only with exit code 0");
  const std::string& said = platform::fake::stderrText();
  const std::string start = platform::cp437ToLogText("\xFE ");
  const std::string end = "\n";
  check(said.size() >= start.size() + end.size() && said.compare(0, start.size(), start) == 0 &&
            said.compare(said.size() - end.size(), end.size(), end) == 0,
        "a setup failure says why on standard error");
}

// Runs the check as `qrib --check` would: its report, or nothing after a
// setup failure, which must say why and leave no file open.
inline std::optional<std::string> runCheckedStartup(int freeDescriptorBefore) {
  try {
    return door::runCheck(nullptr);
  } catch (const platform::fake::ProgramExit& ending) {
    checkSetupFailure(ending.code);
    check(lowestFreeDescriptor() == freeDescriptorBefore, "a setup failure leaves no file open");
    return std::nullopt;
  }
}

// Reads one UTF-8 character; false on a malformed one.
inline bool nextUtf8(std::string_view& text, char32_t& ch) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || text.size() < length) return false;
  ch = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next >> 6) != 2) return false;
    ch = ch << 6 | (next & 0x3F);
  }
  constexpr std::array<char32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < least[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
  text.remove_prefix(length);
  return true;
}

// A JSON string at the start of text, decoded to its characters and taken
// from text; false when it is not one.
inline bool takeJsonString(std::string_view& text, std::u32string& value) {
  if (text.empty() || text[0] != '"') return false;
  text.remove_prefix(1);
  for (;;) {
    char32_t ch = 0;
    if (!nextUtf8(text, ch) || ch < 0x20) return false;
    if (ch == '"') return true;
    if (ch != '\\') {
      value += ch;
      continue;
    }
    if (text.empty()) return false;
    const char escape = text[0];
    text.remove_prefix(1);
    if (escape == '"' || escape == '\\') {
      value += static_cast<char32_t>(escape);
    } else if (escape == 'u' && text.size() >= 4) {
      char32_t code = 0;
      for (int i = 0; i < 4; ++i) {
        const char h = text[static_cast<std::size_t>(i)];
        const int digit = hexValue(h);
        if (digit < 0) return false;
        code = code << 4 | static_cast<char32_t>(digit);
      }
      text.remove_prefix(4);
      value += code;
    } else {
      return false;
    }
  }
}

// The report's text field back in code page 437.
inline bool toCp437(const std::u32string& value, std::string& bytes) {
  for (char32_t ch : value) {
    const int byte = ch < 0x80 ? static_cast<int>(ch) : platform::unicodeToCp437(ch);
    if (byte < 0 || (ch >= 0x80 && byte < 0x80)) return false;
    bytes += static_cast<char>(byte);
  }
  return true;
}

// The --check report: one JSON object, every field of the record under its
// name and in its order, the texts given back byte for byte, then the line
// (UTF-8 where the setting was, each other byte as U+FFFD).
inline void checkReport(const std::string& report, const door::CallerRecord& r, std::string_view line) {
  struct Field {
    std::string_view name;
    const std::string* text;
    std::int64_t number;
  };
  const std::array<Field, 18> fields = {{
      {"userName", &r.userName, 0},
      {"firstName", &r.firstName, 0},
      {"doorTitle", &r.doorTitle, 0},
      {"city", &r.city, 0},
      {"phoneNumber", &r.phoneNumber, 0},
      {"ansiEnabled", nullptr, r.ansiEnabled},
      {"securityLevel", nullptr, r.securityLevel},
      {"baudRate", nullptr, r.baudRate},
      {"minutesLeft", nullptr, r.minutesLeft},
      {"lockedRate", nullptr, r.lockedRate},
      {"dropFileDir", &r.dropFileDir, 0},
      {"alias", &r.alias, 0},
      {"errorCorrecting", nullptr, r.errorCorrecting},
      {"nodeNumber", nullptr, r.nodeNumber},
      {"irqOverride", nullptr, r.irqOverride},
      {"comPort", nullptr, r.comPort},
      {"commType", nullptr, r.commType},
      {"commHandle", nullptr, r.commHandle},
  }};
  std::string_view text = report;
  const auto take = [&text](std::string_view expected) {
    check(text.substr(0, expected.size()) == expected, "the report has the shape of its JSON object");
    text.remove_prefix(expected.size());
  };
  take("{\n");
  for (const Field& field : fields) {
    take("  \"");
    take(field.name);
    take("\": ");
    if (field.text == nullptr) {
      take(std::to_string(field.number));
    } else {
      std::u32string value;
      std::string bytes;
      check(takeJsonString(text, value), "a report text is a JSON string");
      check(toCp437(value, bytes) && bytes == *field.text, "a report text gives the field back byte for byte");
    }
    take(",\n");
  }
  take("  \"charset\": ");
  check(text.starts_with("\"cp437\",\n") || text.starts_with("\"utf8\",\n") || text.starts_with("\"auto\",\n"),
        "the report names the charset setting");
  text.remove_prefix(text.find('\n') + 1);
  take("  \"telnet\": ");
  check(text.starts_with("\"on\",\n") || text.starts_with("\"off\",\n"), "the report says whether telnet is on");
  text.remove_prefix(text.find('\n') + 1);
  // What the check found in the door's directory (its files, the log, the
  // verdict) comes from there, not from the input: one line a field.
  for (const std::string_view name : {"  \"directory\": ", "  \"doorFiles\": ", "  \"visitLog\": ", "  \"verdict\": "}) {
    take(name);
    const std::size_t end = text.find(",\n");
    check(end != std::string_view::npos, "the report's findings in the door's directory are one line each");
    text.remove_prefix(end + 2);
  }
  take("  \"line\": ");
  std::u32string value;
  check(takeJsonString(text, value), "the report's line is a JSON string");
  std::u32string expected;
  for (std::string_view rest = line; !rest.empty();) {
    char32_t ch = 0;
    if (!nextUtf8(rest, ch)) {
      ch = 0xFFFD;
      rest.remove_prefix(1);
    }
    expected += ch;
  }
  check(value == expected, "the report names the line the setting names");
  take("\n}\n");
  check(text.empty(), "nothing follows the report's object");
}

}  // namespace fuzzing
