// Where the sysop's messages go.
#include "driver/setup/sysop_report.h"
#include "driver/setup/door_identity.h"

#include "driver/setup/config.h"
#include "driver/setup/event_log.h"
#include "driver/setup/setup_state.h"
#include "platform/process.h"
#include "driver/setup/command_line_parts.h"

#include <string>

namespace door {
namespace {

using LineKnown = SetupState::LineKnown;

// A report as a log line: no line end, no "NAME: " (the door's name) or
// "qrib: " (the platform's reports) before it (the log is the door's own).
void logReport(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const std::string own = doorIdentity().name + ": ";
  if (text.starts_with(own))
    text.remove_prefix(own.size());
  else if (text.starts_with("qrib: "))
    text.remove_prefix(6);
  logEvent("message: " + logQuoted(text));
}

}  // namespace

void noteCallerLine(bool standardIo) { setupState().callerLine = standardIo ? LineKnown::standardIo : LineKnown::other; }

bool sysopMessagesToLog() {
  if (setupState().callerLine == LineKnown::other || logSetOff()) return false;
  if (setupState().callerLine == LineKnown::notYet && localLogonRequested()) return false;
  return platform::stderrSharesStandardIo();
}

void routeSysopMessages() {
  const bool toLog = sysopMessagesToLog();
  if (doorCommandLine().action == CommandAction::check) {
    if (toLog)
      startCheckLog();
    else
      stopVisitLog();
  }
  platform::divertReports(toLog ? logReport : nullptr);
}

}  // namespace door
