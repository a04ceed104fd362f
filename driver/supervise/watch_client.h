// qrib --watch [NODE]: the sysop's view of a running door from any terminal
// in the door's directory. Shows the door's screen with its status line and
// sends the sysop's keys to it, except Alt+D and Ctrl+C; Ctrl+] detaches.
// Without a node: the only door running, or a list to choose from.
#pragma once

#include <string>
#include <vector>

namespace door {

// The parameters are those after the options: none, or the node.
[[noreturn]] void runWatcher(const std::vector<std::string>& parameters);

// The watcher's own help on the status line's help page, drawn over the
// door's cells: Alt+D and Ctrl+C do nothing here, and the detach key.
void drawWatcherHelp();

}  // namespace door
