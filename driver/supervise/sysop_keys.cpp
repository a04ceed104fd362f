// The sysop keys.
#include "driver/supervise/sysop_keys.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/config.h"
#include "driver/setup/settings.h"
#include "driver/supervise/chat.h"
#include "driver/supervise/dos_shell.h"
#include "driver/supervise/status_line.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace door {

namespace {
constexpr std::int16_t minutesPerPress = 5;
}

bool shellEnabled() { return settingGiven("shell") ? settingOn("shell") : localLogonRequested(); }

void handleSysopKey(std::uint8_t scanCode) {
  switch (scanCode) {
    case platform::scan::f6:
      caller.minutesLeft = static_cast<std::int16_t>(caller.minutesLeft - minutesPerPress);
      drawStatusLine(false);
      return;
    case platform::scan::f7:
      caller.minutesLeft = static_cast<std::int16_t>(caller.minutesLeft + minutesPerPress);
      drawStatusLine(false);
      return;
    case platform::scan::altD:
      if (shellEnabled()) runDosShell();
      return;
    case platform::scan::f9:
      platform::exitProgram(0);
    case platform::scan::f10:
      if (inChat == 0) chatMode();
      return;
    case platform::scan::home:
      statusHelpShown = statusHelpShown == 0 ? 1 : 0;
      drawStatusLine(true);
      return;
    default:
      return;  // every other extended key has no effect
  }
}

}  // namespace door
