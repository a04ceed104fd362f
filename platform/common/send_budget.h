// How long sending may wait for a line that takes nothing: 2160 ticks of the
// PC timer (about 119 seconds), counted on the 16-bit tick counter, which
// wraps about once an hour.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int sendBudgetTicks = 2160;
// A tick, rounded up to whole milliseconds: how long to block between looks.
inline constexpr int msPerTick = 55;

struct SendBudget {
  std::uint16_t since;  // the tick count when the line last took bytes

  int ticksLeft(std::uint16_t now) const { return sendBudgetTicks - static_cast<std::uint16_t>(now - since); }
  bool spent(std::uint16_t now) const { return ticksLeft(now) <= 0; }
};

}  // namespace platform
