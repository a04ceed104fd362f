// What a watcher and the list of running doors learn about this node: the
// caller, the time, what the door is doing, and whether the status line shows
// the sysop keys.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Offers this node's screen to watchers and logs their comings and goings.
void startWatching();

// What the door is doing now, in a few words ("listing the board").
void setDoorActivity(std::string_view activity);
const std::string& doorActivity();

// Hands the current status to the watch service. The status line calls it
// whenever it is drawn, so the time shown to watchers is the status line's.
void publishNodeStatus();

}  // namespace door
