// The fake platform's log clock and watch service: a fixed date with the fake
// time of day, and no socket at all (a test's door is never watched).
#include "platform/clock.h"
#include "platform/log_file.h"

#include <cstdio>

namespace platform {

std::string localDateTime() {
  const TimeOfDay now = timeOfDay();
  char text[32];
  std::snprintf(text, sizeof text, "2000-01-01 %02u:%02u:%02u", static_cast<unsigned>(now.hour),
                static_cast<unsigned>(now.minute), static_cast<unsigned>(now.second));
  return text;
}

}  // namespace platform
