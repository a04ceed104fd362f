// The node's status for watchers.
#include "driver/supervise/node_status.h"

#include "driver/setup/caller_record.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "platform/watch.h"

namespace door {
namespace {

void logWatcher(platform::WatchEvent event, int watchers) {
  const std::string watching = std::to_string(watchers) + " watching";
  switch (event) {
    case platform::WatchEvent::attached: return logEvent("watcher attached: " + watching);
    case platform::WatchEvent::detached: return logEvent("watcher detached: " + watching);
    case platform::WatchEvent::refused: return logEvent("watcher refused: a connection from another user");
  }
}

}  // namespace

void startWatching() {
  platform::setWatchEventHandler(logWatcher);
  if (const std::string why = platform::startWatchServer(caller().nodeNumber); !why.empty())
    logEvent("no watching: " + why);
}

void setDoorActivity(std::string_view text) {
  superviseState().activity = text;
  publishNodeStatus();
}

const std::string& doorActivity() { return superviseState().activity; }

void publishNodeStatus() {
  platform::WatchStatus status;
  status.caller = caller().userName;
  status.minutesOn = minutesUsed();
  status.minutesLeft = minutesRemaining();
  status.activity = superviseState().activity;
  status.helpPage = superviseState().statusHelpShown;
  platform::setWatchStatus(status);
}

}  // namespace door
