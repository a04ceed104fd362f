// The fake platform's log clock and watch service: a fixed date with the fake
// time of day, and no socket at all (a test's door is never watched).
#include "platform/clock.h"
#include "platform/log_file.h"
#include "platform/watch.h"

#include <cstdio>

namespace platform {

std::string localDateTime() {
  const TimeOfDay now = timeOfDay();
  char text[32];
  std::snprintf(text, sizeof text, "2000-01-01 %02u:%02u:%02u", static_cast<unsigned>(now.hour),
                static_cast<unsigned>(now.minute), static_cast<unsigned>(now.second));
  return text;
}

namespace {
WatchStatus lastStatus;
}

std::string startWatchServer(int) { return ""; }
void setWatchStatus(const WatchStatus& status) { lastStatus = status; }
void setWatchEventHandler(WatchEventHandler) {}
std::vector<WatchedNode> listWatchedNodes() { return {}; }
bool attachToNode(int node, std::string& error) {
  error = "no door is running on node " + std::to_string(node);
  return false;
}
WatchUpdate takeWatchUpdate() { return WatchUpdate::ended; }
const WatchStatus& watchedStatus() { return lastStatus; }
void sendWatchKeys(std::string_view) {}
void ignoreCtrlBreakKey() {}

}  // namespace platform
