// The visit log's lines.
#include "driver/setup/event_log.h"
#include "driver/setup/door_identity.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/settings.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/process.h"

namespace door {
namespace {

bool logStarted = false;
bool checkRun = false;
bool failureReported = false;
bool nodeKnown = false;

std::string nodeText() { return nodeKnown ? std::to_string(caller.nodeNumber) : std::string("?"); }

}  // namespace

void startVisitLog() { logStarted = true; }

void startCheckLog() {
  logStarted = true;
  checkRun = true;
}

void stopVisitLog() { logStarted = false; }

bool checkLogged() { return logStarted && checkRun; }

void noteNodeKnown() { nodeKnown = true; }

bool logSetOff() {
  const std::string& value = settingValue("log");
  return value.size() == 3 && (value[0] | 0x20) == 'o' && (value[1] | 0x20) == 'f' && (value[2] | 0x20) == 'f';
}

std::string logQuoted(std::string_view text) {
  std::string plain;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // cp437ToLogText keeps line ends and tabs; a log line keeps none.
    if (byte == '\r' || byte == '\n' || byte == '\t') {
      static constexpr char hex[] = "0123456789abcdef";  // as cp437ToLogText writes them
      plain += "\\x";
      plain += hex[byte >> 4];
      plain += hex[byte & 15];
    } else if (byte == '"' || byte == '\\') {
      plain += '\\';
      plain += c;
    } else {
      plain += c;
    }
  }
  return '"' + platform::cp437ToLogText(plain) + '"';
}

void logEvent(std::string_view text) {
  if (!logStarted || logSetOff()) return;
  const std::string line =
      platform::localDateTime() + " node " + nodeText() + (checkRun ? " check: " : " ") + std::string(text);
  const std::string& name = settingValue("log");
  std::string error;
  if (platform::appendLogLine(platform::resolveDosPath(name), line, error) || failureReported) return;
  failureReported = true;
  platform::reportToStderr(doorIdentity().name + ": the visit log '" + name + "' cannot be written (" + error +
                           "); the visit goes on without it\n");
}

void resetEventLog() {
  logStarted = false;
  checkRun = false;
  failureReported = false;
  nodeKnown = false;
}

}  // namespace door
