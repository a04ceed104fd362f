// The check command's report.
#include "driver/supervise/check.h"

#include "driver/setup/settings.h"
#include "driver/supervise/caller_setup.h"
#include "driver/supervise/lifecycle.h"
#include "driver/setup/event_log.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/process.h"

#include <cstdio>

namespace door {
namespace {

void appendEscaped(std::string& out, char32_t ch) {
  switch (ch) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (ch < 0x20 || ch == 0x7F) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(ch));
    out += escape;
    return;
  }
  platform::appendUtf8(out, ch);
}

// A code page 437 text as a JSON string.
std::string cp437String(std::string_view text) {
  std::string out = "\"";
  for (char c : text) appendEscaped(out, platform::cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out + '"';
}

// The length of the well-formed UTF-8 character at the start of text, 0 when
// none begins there (a stray, overlong, surrogate or too large sequence).
std::size_t utf8Length(std::string_view text) {
  const auto at = [text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

// A text that should be UTF-8 (a path from the environment), escaped. A
// Linux path may hold any bytes; one that begins no well-formed character
// becomes U+FFFD, so the report stays JSON.
std::string utf8String(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    if (length == 0)
      platform::appendUtf8(out, U'\uFFFD');
    else if (length == 1)
      appendEscaped(out, static_cast<unsigned char>(text[0]));
    else
      out += text.substr(0, length);
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out + '"';
}

void field(std::string& out, std::string_view name, const std::string& value) {
  out += "  \"";
  out += name;
  out += "\": ";
  out += value;
  out += ",\n";
}

// The report on one line, for the log: JSON still (no string in it holds a
// line end; they are escaped).
std::string oneLine(std::string_view report) {
  std::string out;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] != '\n') {
      out += report[i];
      continue;
    }
    while (i + 1 < report.size() && report[i + 1] == ' ') ++i;
    if (i + 1 < report.size() && report[i + 1] != '}' && !out.ends_with('{')) out += ' ';
  }
  return out;
}

// The line checked is the door's standard input and output, and standard
// output a terminal or socket a caller may be on: the report would reach
// the caller, never the sysop. A pipe or a file is the sysop's or a script's.
std::string checkedLine;

bool reportReachesCaller() {
  const bool standardIo = checkedLine == "stdio" || checkedLine == "fd:0" || checkedLine == "fd:1";
  const platform::DescriptorKind kind = platform::descriptorKind(1);
  return standardIo && (kind == platform::DescriptorKind::terminal || kind == platform::DescriptorKind::streamSocket);
}

}  // namespace

std::string callerRecordJson(const CallerRecord& r, std::string_view line, bool telnet, std::string_view moreFields) {
  std::string out = "{\n";
  field(out, "userName", cp437String(r.userName));
  field(out, "firstName", cp437String(r.firstName));
  field(out, "doorTitle", cp437String(r.doorTitle));
  field(out, "city", cp437String(r.city));
  field(out, "phoneNumber", cp437String(r.phoneNumber));
  field(out, "ansiEnabled", std::to_string(r.ansiEnabled));
  field(out, "securityLevel", std::to_string(r.securityLevel));
  field(out, "baudRate", std::to_string(r.baudRate));
  field(out, "minutesLeft", std::to_string(r.minutesLeft));
  field(out, "lockedRate", std::to_string(r.lockedRate));
  field(out, "dropFileDir", cp437String(r.dropFileDir));
  field(out, "alias", cp437String(r.alias));
  field(out, "errorCorrecting", std::to_string(r.errorCorrecting));
  field(out, "nodeNumber", std::to_string(r.nodeNumber));
  field(out, "irqOverride", std::to_string(r.irqOverride));
  field(out, "comPort", std::to_string(r.comPort));
  field(out, "commType", std::to_string(r.commType));
  field(out, "commHandle", std::to_string(r.commHandle));
  field(out, "charset", cp437String(settingValue("charset")));
  field(out, "telnet", telnet ? "\"on\"" : "\"off\"");
  out += moreFields;
  out += "  \"line\": " + utf8String(line) + "\n}\n";
  return out;
}

std::string doorDirectoryJson(const std::vector<std::string>& doorFiles) {
  std::string out;
  field(out, "directory", utf8String(platform::currentDirectory()));
  std::string files = "[";
  for (const std::string& name : doorFiles) {
    int fd = -1;
    const bool found = platform::openFile(name, platform::OpenMode::read, fd) == 0;
    if (found) platform::closeFile(fd);
    if (files.size() > 1) files += ", ";
    files += "{\"name\": " + cp437String(name) + ", \"found\": " + (found ? "true" : "false") + "}";
  }
  field(out, "doorFiles", files + "]");
  return out;
}

std::string runCheck(DoorFileList doorFiles) {
  checkedLine = driverSetup();
  return callerRecordJson(caller, checkedLine, callerLineTelnet(),
                          doorDirectoryJson(doorFiles != nullptr ? doorFiles() : std::vector<std::string>{}));
}

std::string checkOutput(const std::string& report) {
  if (!reportReachesCaller()) return report;
  const bool stderrIsCallers = platform::stderrSharesStandardIo();
  if (!stderrIsCallers) platform::writeStandardError(report);
  if (logSetOff())
    return stderrIsCallers ? "qrib --check: no report here, and the visit log is off.\r\n"
                           : "qrib --check: the report is on standard error.\r\n";
  noteNodeKnown();
  startCheckLog();
  logEvent("report " + oneLine(report));
  return "qrib --check: the report is in the visit log.\r\n";
}

}  // namespace door
