// The check command's report.
#include "driver/supervise/check.h"

#include "driver/supervise/lifecycle.h"
#include "platform/cp437.h"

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

// A text that already is UTF-8 (a path from the environment), escaped only.
std::string utf8String(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      appendEscaped(out, byte);
    else
      out += c;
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

}  // namespace

std::string callerRecordJson(const CallerRecord& r, std::string_view line) {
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
  out += "  \"line\": " + utf8String(line) + "\n}\n";
  return out;
}

std::string runCheck() { return callerRecordJson(caller, driverSetup()); }

}  // namespace door
