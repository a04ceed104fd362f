// What the door does while sending waits on the caller's line.
#include "driver/supervise/wait_pass.h"

#include "driver/serial/uart.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/keyboard.h"

#include <cstdint>
#include <vector>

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

std::int64_t waitPass(bool starts, bool sending) {
  if (starts || receivedMark() != superviseState().markSeen) startIdleCount();
  std::uint8_t scanCode = 0;
  while (platform::takeExtendedKey(scanCode)) {
    if (sending && startsSession(scanCode))
      superviseState().heldSessionKeys.push_back(scanCode);
    else
      handleSysopKey(scanCode);  // may end the door, or run the shell or chat
    startIdleCount();
  }
  SuperviseState& wait = superviseState();
  idleChecks(wait.waitReference, wait.inactivityMinutes);
  return msToNextCheck(wait.waitReference);
}

void sendWaitEnded() {
  std::vector<std::uint8_t>& held = superviseState().heldSessionKeys;
  while (!held.empty()) {
    const std::uint8_t scanCode = held.front();
    held.erase(held.begin());
    handleSysopKey(scanCode);  // may end the door
  }
}

}  // namespace door
