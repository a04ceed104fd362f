// The visit log's lines.
#include "driver/setup/event_log.h"
#include "driver/setup/door_identity.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/settings.h"
#include "driver/setup/setup_state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/process.h"

namespace door {
namespace {

std::string nodeText() { return setupState().nodeKnown ? std::to_string(caller().nodeNumber) : std::string("?"); }

}  // namespace

void startVisitLog() { setupState().logStarted = true; }

void startCheckLog() {
  setupState().logStarted = true;
  setupState().checkRun = true;
}

void stopVisitLog() { setupState().logStarted = false; }

bool checkLogged() { return setupState().logStarted && setupState().checkRun; }

void noteNodeKnown() { setupState().nodeKnown = true; }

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
  if (!setupState().logStarted || logSetOff()) return;
  const std::string line =
      platform::localDateTime() + " node " + nodeText() + (setupState().checkRun ? " check: " : " ") + std::string(text);
  const std::string& name = settingValue("log");
  std::string error;
  if (platform::appendLogLine(platform::resolveDosPath(name), line, error) || setupState().failureReported) return;
  setupState().failureReported = true;
  platform::reportToStderr(doorIdentity().name + ": the visit log '" + name + "' cannot be written (" + error +
                           "); the visit goes on without it\n");
}

}  // namespace door
