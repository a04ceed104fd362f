// The check command's report.
#include "driver/supervise/check.h"
#include "driver/setup/door_identity.h"

#include "driver/setup/settings.h"
#include "driver/supervise/caller_setup.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/lifecycle.h"
#include "driver/setup/event_log.h"
#include "driver/supervise/supervise_state.h"
#include "platform/cp437.h"
#include "platform/file_probe.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/process.h"

#include <algorithm>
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

bool reportReachesCaller() {
  const std::string& line = superviseState().checkedLine;
  const bool standardIo = line == "stdio" || line == "fd:0" || line == "fd:1";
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

DoorFile checkDoorFile(std::string_view name) {
  DoorFile file{std::string(name), false, "found", FileProblem::none};
  int fd = -1;
  file.found = platform::openFile(name, platform::OpenMode::read, fd) == 0;
  if (file.found) {
    platform::closeFile(fd);
    return file;
  }
  std::string reason;
  const int error = platform::readFailure(name, reason);
  const bool missing = error == platform::dosError::fileNotFound || error == platform::dosError::pathNotFound;
  file.why = missing ? std::string("not found") : "cannot be read: " + (reason.empty() ? "access denied" : reason);
  return file;
}

namespace {

// The visit log the setting names: off, or whether it could take a line.
DoorFile checkVisitLog() {
  if (logSetOff()) return {"off", false, "off: visits are not logged", FileProblem::none};
  const std::string& name = settingValue("log");
  DoorFile log{name, false, "can take a line", FileProblem::none};
  std::string reason;
  if (!platform::probeLogAppend(platform::resolveDosPath(name), log.found, reason)) {
    log.why = "cannot be written: " + reason + "; visits would not be logged";
    log.problem = FileProblem::spoilsVisit;
  } else if (!log.found) {
    log.why = "not found: the first line logged creates it";
  }
  return log;
}

std::string problemJson(FileProblem problem) {
  switch (problem) {
    case FileProblem::none: break;
    case FileProblem::spoilsVisit: return "\"spoils the visit\"";
    case FileProblem::endsVisit: return "\"ends the visit\"";
  }
  return "null";
}

std::string fileJson(const DoorFile& file) {
  return "{\"name\": " + cp437String(file.name) + ", \"found\": " + (file.found ? "true" : "false") +
         ", \"why\": " + cp437String(file.why) + ", \"problem\": " + problemJson(file.problem) + "}";
}

// One line: whether a visit would run as set up, naming the first problem
// that would end one, else the first that would spoil one.
std::string verdict(const std::vector<DoorFile>& doorFiles, const DoorFile& log) {
  std::vector<const DoorFile*> files;
  for (const DoorFile& file : doorFiles) files.push_back(&file);
  files.push_back(&log);
  const DoorFile* first = nullptr;
  int problems = 0;
  for (const DoorFile* file : files) {
    if (file->problem == FileProblem::none) continue;
    ++problems;
    if (first == nullptr || (file->problem == FileProblem::endsVisit && first->problem != FileProblem::endsVisit))
      first = file;
  }
  if (first == nullptr) return "ready: nothing found that would end or spoil a visit";
  std::string text = first->problem == FileProblem::endsVisit ? "fails: " : "spoiled: ";
  text += first->name.empty() ? first->why : first->name + ": " + first->why;
  if (problems > 1) text += " (and " + std::to_string(problems - 1) + " more)";
  // None of the door's files here: the door was most likely started in
  // another directory than its own.
  const bool noneFound =
      !doorFiles.empty() && std::none_of(doorFiles.begin(), doorFiles.end(), [](const DoorFile& f) { return f.found; });
  if (noneFound) text += "; none of the door's files is in this directory: is it the door's? (see --dir)";
  return text;
}

}  // namespace

std::string doorDirectoryJson(const std::vector<DoorFile>& doorFiles) {
  std::string out;
  field(out, "directory", utf8String(platform::currentDirectory()));
  std::string files = "[";
  for (const DoorFile& file : doorFiles) {
    if (files.size() > 1) files += ", ";
    files += fileJson(file);
  }
  field(out, "doorFiles", files + "]");
  const DoorFile log = checkVisitLog();
  field(out, "visitLog", fileJson(log));
  field(out, "verdict", cp437String(verdict(doorFiles, log)));
  return out;
}

std::string runCheck(const DoorFileList& doorFiles) {
  installSupervision();
  superviseState().checkedLine = driverSetup();
  return callerRecordJson(caller(), superviseState().checkedLine, callerLineTelnet(),
                          doorDirectoryJson(doorFiles != nullptr ? doorFiles() : std::vector<DoorFile>{}));
}

std::string checkOutput(const std::string& report) {
  if (!reportReachesCaller()) return report;
  const bool stderrIsCallers = platform::stderrSharesStandardIo();
  if (!stderrIsCallers) platform::writeStandardError(report);
  if (logSetOff())
    return doorIdentity().name + (stderrIsCallers ? " --check: no report here, and the visit log is off.\r\n"
                                                  : " --check: the report is on standard error.\r\n");
  noteNodeKnown();
  startCheckLog();
  logEvent("report " + oneLine(report));
  return doorIdentity().name + " --check: the report is in the visit log.\r\n";
}

}  // namespace door
