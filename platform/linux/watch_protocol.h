// What a door and its watchers say to each other on the node's socket. It is
// a SOCK_SEQPACKET socket: every message arrives whole or not at all, so a
// send that finds no room fails instead of leaving half a screen.
#pragma once

#include "platform/console.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::watch_protocol {

// Watcher to door: the first byte names the message.
inline constexpr char attachMessage = 'W';  // watch from now on: send screens
inline constexpr char queryMessage = 'Q';   // answer with the status, then close
inline constexpr char keysMessage = 'K';    // key codes follow

// Door to watcher.
inline constexpr char screenMessage = 'V';  // column, row, flags, then the cells
inline constexpr char statusMessage = 'S';  // length-prefixed fields

// A screen: the kind, the cursor's absolute column and row (1-based), the
// flags, and the 4000 bytes of cells.
inline constexpr std::size_t screenHeaderBytes = 4;
inline constexpr std::size_t screenMessageBytes = screenHeaderBytes + screenBytes;
inline constexpr std::uint8_t cursorVisibleFlag = 1;
inline constexpr std::uint8_t helpPageFlag = 2;

// The largest message either side sends; a receive buffer of this size takes
// any of them whole.
inline constexpr std::size_t largestMessageBytes = screenMessageBytes;

// The socket of a node, in the door's working directory.
inline std::string socketName(int node) { return ".qrib-node" + std::to_string(node) + ".sock"; }

}  // namespace platform::watch_protocol
