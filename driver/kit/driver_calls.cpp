// The kit's calls into the driver.
#include "driver/kit/driver_calls.h"

#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/wait.h"

#include <algorithm>
#include <cstdint>

namespace qrib::kit {

Error fileError(int number) {
  namespace dos = platform::dosError;
  ErrorKind kind = ErrorKind::other;
  switch (number) {
    case dos::fileNotFound:
    case dos::pathNotFound: kind = ErrorKind::notFound; break;
    case dos::accessDenied: kind = ErrorKind::denied; break;
    case dos::fileExists: kind = ErrorKind::exists; break;
    case dos::tooManyOpenFiles: kind = ErrorKind::tooManyFiles; break;
    case dos::diskReadError:
    case dos::fileNotOpenForInput: kind = ErrorKind::readFailed; break;
    case dos::diskWriteError: kind = ErrorKind::writeFailed; break;
    case dos::invalidNumericFormat: kind = ErrorKind::badNumber; break;
    default: break;
  }
  return Error(kind, platform::failureReason(number), number);
}

void waitChecks() {
  if (platform::keyPressed()) door::readLocalKey();
  if (door::remoteVisit() && !door::carrierPresent()) door::endForCarrierLoss();
  if (door::minutesRemaining() < 1) door::endForTimeUsedUp();
}

// No longer than until the caller's time may run out, so that the end of
// the time ends a long wait when it comes.
void blockForInput(int ms) {
  platform::waitForInput(static_cast<int>(std::min<std::int64_t>(ms, std::max<std::int64_t>(1, door::msToTimeLimit()))));
}

void pause(int ms) { platform::pauseMs(ms); }

std::int64_t monotonicMs() { return platform::monotonicMs(); }

}  // namespace qrib::kit
