// DOS error numbers from errno values.
#include "platform/files.h"
#include "internal.h"

#include <cerrno>

namespace platform {

int dosErrorFromErrno(int err, IoDirection direction) {
  switch (err) {
    case ENOENT:
      return dosError::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dosError::pathNotFound;
    case EMFILE:
    case ENFILE:
      return dosError::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return dosError::accessDenied;
    case EBADF:
      return dosError::invalidHandle;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return dosError::diskWriteError;
    case EIO:
    default:
      return direction == IoDirection::write ? dosError::diskWriteError : dosError::diskReadError;
  }
}

std::string runtimeErrorText(int dosErrorNumber) { return "Runtime error " + std::to_string(dosErrorNumber); }

}  // namespace platform
