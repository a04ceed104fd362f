// DOS error numbers from errno values.
#include "platform/files.h"
#include "internal.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

FileFailure lastFailure;

int dosNumberOf(int err, IoDirection direction) {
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

}  // namespace

int dosErrorFromErrno(int err, IoDirection direction) {
  const int number = dosNumberOf(err, direction);
  lastFailure = {number, err, std::strerror(err)};
  return number;
}

const FileFailure& lastFileFailure() { return lastFailure; }

int noteFileFailure(int dosErrorNumber, std::string_view reason) {
  lastFailure = {dosErrorNumber, 0, std::string(reason)};
  return dosErrorNumber;
}

std::string failureReason(int dosErrorNumber) {
  if (lastFailure.dosError == dosErrorNumber && !lastFailure.reason.empty()) return lastFailure.reason;
  switch (dosErrorNumber) {
    case dosError::fileNotFound: return "file not found";
    case dosError::pathNotFound: return "path not found";
    case dosError::tooManyOpenFiles: return "too many open files";
    case dosError::accessDenied: return "access denied";
    case dosError::invalidHandle: return "invalid file handle";
    case dosError::fileExists: return "file exists";
    case dosError::diskReadError: return "disk read error";
    case dosError::diskWriteError: return "disk write error";
    case dosError::fileNotOpenForInput: return "file not open for input";
    case dosError::invalidNumericFormat: return "invalid numeric format";
    default: return "DOS error " + std::to_string(dosErrorNumber);
  }
}

bool lastFailureWasMissingFile() {
  if (lastFailure.systemError == 0) return lastFailure.dosError == dosError::fileNotFound;
  return lastFailure.systemError == ENOENT || lastFailure.systemError == ENOTDIR;
}

std::string runtimeErrorText(int dosErrorNumber) { return "Runtime error " + std::to_string(dosErrorNumber); }

std::string runtimeErrorContext(int dosErrorNumber, std::string_view operation, std::string_view fileName) {
  return std::string(operation) + " " + std::string(fileName) + ": " + failureReason(dosErrorNumber);
}

}  // namespace platform
