// Supervision's part of the driver's state: the visit log's notes, the status
// line, the caller's time, the send wait's idle count, the node's activity,
// the line chosen, the --check report's line, chat and the shell's saved
// screens. Supervision's files keep nothing of their own.
#pragma once

#include "driver/term/video.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace door {

// The door's start on the clock (time_accounting.h).
struct DoorStartTime {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;

  bool operator==(const DoorStartTime&) const = default;
};

enum class ChatHalf { sysopHalf, callerHalf };

// Where one side of a split-screen chat writes (chat.cpp).
struct ChatSide {
  int column = 0;
  int row = 0;
  int firstRow = 0;
  int lastRow = 0;
  int scrollTarget = 0;
  int color = 0;
  ChatHalf half = ChatHalf::sysopHalf;

  bool operator==(const ChatSide&) const = default;
};

struct SuperviseState {
  // The BBS type whose drop file was read, and why the door ends
  // (visit_log.cpp).
  std::string dropFileType;
  std::string endingReason;
  // The status line: its help page shown, the cursor shape it hid (-1 until
  // first read) (status_line.cpp).
  bool statusHelpShown = false;
  std::int32_t savedCursorShape = -1;
  DoorStartTime doorStartTime;
  // 0 none, 1 DESQview, 2 Windows, 3 OS/2 2.0, 4 OS/2 2.1 (multitasker.h).
  std::int16_t multitaskerKind = 0;
  // The send wait's idle count: when it last started, the idle intervals
  // since, the ring's mark then (wait_pass.cpp).
  std::int32_t waitReference = 0;
  std::int16_t inactivityMinutes = 0;
  std::uint16_t markSeen = 0;
  // The sysop's keys for chat or the shell pressed while sending waited,
  // to act on once that wait is over (wait_pass.cpp).
  std::vector<std::uint8_t> heldSessionKeys;
  // What the door is doing, for watchers (node_status.h).
  std::string activity = "starting";
  // The caller's line is a socket spoken to as telnet (caller_setup.cpp).
  bool telnetChosen = false;
  // The line the --check report names (check.cpp).
  std::string checkedLine;
  // Chat: under way, the screen it saved, four rows read back, each side's
  // place, the side that wrote last, the minute count's start (chat.cpp).
  bool inChat = false;
  ScreenImage chatScreen{};
  std::array<std::uint8_t, 640> chatRows{};
  ChatSide sysopSide;
  ChatSide callerSide;
  std::optional<ChatHalf> activeHalf;
  std::int32_t chatRef = 0;
  // The screen the sysop's shell saved (dos_shell.h).
  ScreenImage shellScreen{};

  bool operator==(const SuperviseState&) const = default;
};

// The one supervision part of this process's driver.
SuperviseState& superviseState();

}  // namespace door
