// What the door does while sending waits on the caller's line.
#include "driver/supervise/send_wait.h"

#include "driver/serial/uart.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/keyboard.h"

#include <cstdint>

namespace door {
namespace {

// The idle count of the wait under way, as getKey keeps it for one call.
std::int32_t waitReference = 0;
std::int16_t inactivityMinutes = 0;
std::uint16_t tailSeen = 0;  // the ring's tail when the count last started

void startIdleCount() {
  waitReference = secondsOfDay();
  inactivityMinutes = 0;
  tailSeen = rxTail.load();
}

}  // namespace

void sendWaitPass(bool starts) {
  if (starts || rxTail.load() != tailSeen) startIdleCount();
  std::uint8_t scanCode = 0;
  while (platform::takeExtendedKey(scanCode)) {
    handleSysopKey(scanCode);  // may end the door, or run the shell or chat
    startIdleCount();
  }
  idleChecks(waitReference, inactivityMinutes);
}

}  // namespace door
