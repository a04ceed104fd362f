// What the door does while sending waits on the caller's line.
#include "driver/supervise/send_wait.h"

#include "driver/serial/uart.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/keyboard.h"

#include <cstdint>

namespace door {
namespace {

// The idle count of the wait under way, as getKey keeps it for one call; it
// starts again whenever a byte has come since (the ring's mark has moved).
void startIdleCount() {
  SuperviseState& wait = superviseState();
  wait.waitReference = secondsOfDay();
  wait.inactivityMinutes = 0;
  wait.markSeen = receivedMark();
}

}  // namespace

void sendWaitPass(bool starts) {
  if (starts || receivedMark() != superviseState().markSeen) startIdleCount();
  std::uint8_t scanCode = 0;
  while (platform::takeExtendedKey(scanCode)) {
    handleSysopKey(scanCode);  // may end the door, or run the shell or chat
    startIdleCount();
  }
  SuperviseState& wait = superviseState();
  idleChecks(wait.waitReference, wait.inactivityMinutes);
}

}  // namespace door
