// Watching a door from another terminal. Every running door offers its cell
// screen on a Unix-domain socket in its working directory (beside the board),
// named by its node; `qrib --watch` attaches to it, shows the screen through
// the presenter and sends the watcher's keys as the sysop's keyboard's. Only
// the door's own user (or root) may connect. The door never waits for a
// watcher: it sends a watcher the newest screen when the screen changed and
// the watcher's socket has room, and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a watcher and the list of doors are told about the visit.
struct WatchStatus {
  std::string caller;    // code page 437
  int minutesOn = 0;
  int minutesLeft = 0;
  std::string activity;  // what the door is doing, code page 437
  bool helpPage = false; // the status line shows the sysop keys
};

// ---- The door's side.

// Offers the screen on ".qrib-node<N>.sock" in the working directory. A
// socket left by a door that was killed is replaced; one that a running door
// answers on is left alone, and this door then runs unwatched, as it does in
// a directory that other users may write (where they could swap the socket).
// Returns why it runs unwatched ("" when it is watched), which standard
// error has said too. The socket goes at every ending.
std::string startWatchServer(int node);

// The visit's status as the driver last drew it.
void setWatchStatus(const WatchStatus& status);

enum class WatchEvent { attached, detached, refused };
// Called when a watcher attaches or detaches, or a connection from another
// user is refused; watchers is how many watch after it.
using WatchEventHandler = void (*)(WatchEvent event, int watchers);
void setWatchEventHandler(WatchEventHandler handler);

// ---- The watcher's side.

// The key that detaches a watcher: Ctrl+] (as in telnet), a control
// character no sysop key and no chat uses.
inline constexpr std::uint8_t detachKey = 0x1D;

struct WatchedNode {
  int node = 0;
  bool answered = false;  // false: the door is busy (a pause, a shell) and did not answer in time
  WatchStatus status;
};

// The doors running in the working directory, by node.
std::vector<WatchedNode> listWatchedNodes();

// Attaches to the door of a node; false, with the reason, when it cannot.
bool attachToNode(int node, std::string& error);

enum class WatchUpdate { none, screen, ended };
// After a wait: takes what the door sent. For a new screen the cells, the
// cursor and watchedStatus() are the door's now; ended when the door is gone.
WatchUpdate takeWatchUpdate();
// The status that came with the last screen (helpPage only).
const WatchStatus& watchedStatus();

// Key codes (an extended key is 0 and its scan code) for the door, as if
// typed at its sysop's keyboard. A door that cannot take them now loses them.
void sendWatchKeys(std::string_view codes);

// On the watcher's terminal Ctrl+C is no key at all: it neither ends the
// watcher nor reaches the door.
void ignoreCtrlBreakKey();

}  // namespace platform
