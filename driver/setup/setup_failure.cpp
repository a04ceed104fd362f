// Setup failures.
#include "driver/setup/setup_failure.h"

#include "driver/core/supervision_hooks.h"
#include "driver/setup/sysop_report.h"
#include "platform/console.h"
#include "platform/process.h"

#include <string>

namespace door {

void writeLocal(std::string_view bytes) {
  for (char c : bytes) platform::consoleWrite(static_cast<std::uint8_t>(c));
}

void setupFailure(std::initializer_list<std::string_view> pieces) { setupFailure(pieces, {}); }

void setupFailure(std::initializer_list<std::string_view> pieces, std::string_view hint) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  writeLocal("\a\a" + text + "\r\n");
  if (!hint.empty()) writeLocal(std::string(hint) + "\r\n");
  // A log needs no bells: just the line. Where standard error is the
  // caller's, the log alone has it and the caller gets one plain line.
  if (sysopMessagesToLog())
    platform::writeStandardError(callerNotice);
  else
    platform::reportToStderr(text + "\n" + (hint.empty() ? std::string() : std::string(hint) + "\n"));
  // Without supervision (start-up refusing to run unsupervised) only the
  // screens and standard error have it.
  if (supervisionRegistered()) supervision().logSetupFailure(text);
  platform::exitProgram(0);
}

}  // namespace door
