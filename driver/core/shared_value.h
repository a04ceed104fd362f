// A value one thread writes and another reads, which a layer's part of the
// driver's state can still copy, compare and reset as a whole.
#pragma once

#include <atomic>

namespace door {

template <typename T>
struct SharedValue : std::atomic<T> {
  SharedValue() : std::atomic<T>(T{}) {}
  explicit SharedValue(T value) : std::atomic<T>(value) {}
  SharedValue(const SharedValue& other) : std::atomic<T>(other.load()) {}
  SharedValue& operator=(const SharedValue& other) {
    this->store(other.load());
    return *this;
  }
  bool operator==(const SharedValue& other) const { return this->load() == other.load(); }
};

}  // namespace door
