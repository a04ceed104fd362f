// Errors as values. An operation that can fail returns a Result: the value,
// or the Error that kept it from being made. Result is [[nodiscard]], so an
// error cannot be dropped without the compiler saying so; a door that has
// nothing better to do with one hands it to Door::fail, which ends the visit
// with the error's message and exit code.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qrib {

// Why a file operation failed.
enum class ErrorKind {
  notFound,      // the file, or a directory on its path, is not there
  denied,        // the system refused (permissions, a directory, not a regular file)
  exists,        // the name is taken
  tooManyFiles,  // out of descriptors
  busy,          // another node held the lock for longer than the wait allowed
  badNumber,     // a number in a text file does not parse or does not fit
  readFailed,
  writeFailed,
  other,
};

class Error {
 public:
  Error(ErrorKind kind, std::string reason, int exitCode) : kind_(kind), reason_(std::move(reason)), exitCode_(exitCode) {}

  ErrorKind kind() const { return kind_; }
  // The system's words for it ("No space left on device"); may be empty.
  const std::string& reason() const { return reason_; }
  // The code a visit ended by this error exits with (Door::fail).
  int exitCode() const { return exitCode_; }

 private:
  ErrorKind kind_;
  std::string reason_;
  int exitCode_;
};

// A value of T, or an Error.
template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : held_(std::move(value)) {}
  Result(Error error) : held_(std::move(error)) {}

  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  T& value() & { return std::get<0>(held_); }
  const T& value() const& { return std::get<0>(held_); }
  T&& value() && { return std::get<0>(std::move(held_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Only when !ok().
  const Error& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, Error> held_;
};

// Success, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Only when !ok().
  const Error& error() const { return error_; }

 private:
  Error error_{ErrorKind::other, {}, 0};
  bool failed_ = false;
};

}  // namespace qrib
