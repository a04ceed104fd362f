// The kit's calls into the driver.
#include "driver/kit/driver_calls.h"

#include "platform/clock.h"
#include "platform/files.h"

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

std::int64_t monotonicMs() { return platform::monotonicMs(); }

}  // namespace qrib::kit
