// The line's part of the driver's state: the receive ring and the flow
// state the receive side shares with the door, whether the line is open, and
// the caller's charset. The line's files keep nothing of their own.
#pragma once

#include "driver/core/shared_value.h"
#include "driver/serial/charset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

// The receive ring's size (uart.h tells how it is shared).
inline constexpr std::size_t rxRingSize = 1024;

struct SerialState {
  // The receive ring: the receive side writes only rxTail and the slots, the
  // door only rxHead (uart.cpp).
  std::array<std::uint8_t, rxRingSize> rxRing{};
  SharedValue<std::uint16_t> rxHead;
  SharedValue<std::uint16_t> rxTail;
  // True while the caller's XOFF holds the door's sending back.
  SharedValue<bool> xoffReceived;
  bool portOpen = false;
  // The door is ending: what it sends waits for the line only within the
  // ending's pause, running no checks (uart.h, EndingSends).
  bool ending = false;
  // Why the line last failed to open.
  std::string openError;
  // The caller's charset, whether the probe is still to settle it, the phase
  // of what has been sent so far, and the text last converted (charset.cpp).
  SharedValue<Charset> charset{Charset::cp437};
  bool probePending = false;
  SendPhase sentPhase = SendPhase::ground;
  std::string converted;

  bool operator==(const SerialState&) const = default;
};

// The one serial part of this process's driver.
SerialState& serialState();

}  // namespace door
