// The sysop keys.
#include "driver/supervise/sysop_keys.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/config.h"
#include "driver/setup/settings.h"
#include "driver/supervise/chat.h"
#include "driver/supervise/dos_shell.h"
#include "driver/supervise/node_status.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "platform/keyboard.h"
#include "platform/process.h"

#include <algorithm>

namespace door {

namespace {
constexpr std::int16_t minutesPerPress = 5;

// What the door does while the shell or chat runs, for watchers.
void runAs(std::string_view activity, void (*action)()) {
  const std::string before = doorActivity();
  setDoorActivity(activity);
  action();
  setDoorActivity(before);
}
// The caller's minutes after the sysop gives or takes some, kept within what
// the record holds: a drop file may give 32767 minutes, and five more must
// not turn into a negative time.
std::int16_t adjustedMinutes(int change) {
  return static_cast<std::int16_t>(std::clamp(caller().minutesLeft + change, -32768, 32767));
}
}  // namespace

bool shellEnabled() { return settingGiven("shell") ? settingOn("shell") : localLogonRequested(); }

bool startsSession(std::uint8_t scanCode) { return scanCode == platform::scan::altD || scanCode == platform::scan::f10; }

void handleSysopKey(std::uint8_t scanCode) {
  switch (scanCode) {
    case platform::scan::f6:
      caller().minutesLeft = adjustedMinutes(-minutesPerPress);
      logEvent("sysop took 5 minutes: time left " + std::to_string(minutesRemaining()) + " min");
      drawStatusLine(false);
      return;
    case platform::scan::f7:
      caller().minutesLeft = adjustedMinutes(minutesPerPress);
      logEvent("sysop gave 5 minutes: time left " + std::to_string(minutesRemaining()) + " min");
      drawStatusLine(false);
      return;
    case platform::scan::altD:
      if (!shellEnabled()) return logEvent("sysop shell refused: the shell is off");
      logEvent("sysop shell started");
      runAs("in the sysop's shell", runDosShell);
      logEvent("sysop shell ended");
      return;
    case platform::scan::f9:
      noteEnding("sysop quit (F9)");
      logEvent("sysop quit (F9)");
      platform::exitProgram(0);
    case platform::scan::f10:
      if (chatActive()) return;
      logEvent("sysop chat started");
      runAs("chat with the sysop", chatMode);
      logEvent("sysop chat ended");
      return;
    case platform::scan::home:
      superviseState().statusHelpShown = !superviseState().statusHelpShown;
      drawStatusLine(true);
      return;
    default:
      return;  // every other extended key has no effect
  }
}

}  // namespace door
