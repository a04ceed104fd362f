// Uses the installed headers both ways they can be named and calls into the
// driver and its platform, so a missing header, include directory or library
// of the installed package fails to compile or link here.
#include <qrib/driver/core/supervision_hooks.h>
#include <qrib/driver/setup/caller_record.h>

#include <cstdio>
#include <string>

#include "driver/setup/strings.h"
#include "driver/supervise/reset_driver.h"
#include "platform/clock.h"
#include "platform/cp437.h"

int main() {
  const bool firstName = door::firstNameOf("Ann Smith") == "Ann";
  // Code page 437's 0xDB is the full block.
  const bool glyph = platform::cp437ToUtf8("\xDB") == "\u2588";
  const bool upper = door::upperCase("qrib") == "QRIB";
  // The driver's reset installs supervision's hooks in the lower layers.
  door::resetDriver();
  const bool hooks = door::supervision.drawStatusLine != door::idleSupervision().drawStatusLine;
  // From the Linux platform itself: the clock.
  const int toNextSecond = platform::msToNextSecond();
  const bool clock = toNextSecond >= 0 && toNextSecond <= 1000;
  std::printf("driver %s, platform %s\n", firstName && upper && hooks ? "ok" : "wrong", glyph && clock ? "ok" : "wrong");
  return firstName && upper && hooks && glyph && clock ? 0 : 1;
}
