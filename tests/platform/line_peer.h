// What the tests of the Linux line share: a receiver that keeps every byte
// the line hands over, a wait in the door's own input wait, and a read of
// what the caller's side (a pty master or the far end of a socket) received.
#pragma once

#include "platform/line.h"
#include "platform/wait.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace line_peer {

using Clock = std::chrono::steady_clock;

inline std::mutex receivedLock;
inline std::string received;

// The line's receiver: takes every byte.
inline std::size_t takeAll(const std::uint8_t* bytes, std::size_t count) {
  std::lock_guard<std::mutex> guard(receivedLock);
  received.append(reinterpret_cast<const char*>(bytes), count);
  return count;
}

inline std::string receivedSoFar() {
  std::lock_guard<std::mutex> guard(receivedLock);
  return received;
}

inline void forgetReceived() {
  std::lock_guard<std::mutex> guard(receivedLock);
  received.clear();
}

// Waits, blocking in the door's own input wait, until the condition holds.
template <typename Condition>
bool eventually(Condition condition, int ms = 3000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    platform::waitForInput(100);
  }
  return true;
}

// What the caller's side receives until it holds n bytes, its end, or time is up.
inline std::string readPeer(int fd, std::size_t n, int ms = 3000) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r <= 0) break;
    got.append(buffer, static_cast<std::size_t>(r));
  }
  return got;
}

// Sends as the driver does: while sending leaves output held back, pass runs
// (the driver's checks: once as the wait starts, then on every wake) and
// the line's wait blocks, and sending goes on, until nothing is held.
template <typename Pass>
void sendHeld(platform::LineSendWait sent, platform::LineSendWait (*more)(), Pass pass) {
  while (sent.held) {
    pass(sent.starts);
    platform::lineWaitToSend();
    sent = more();
  }
}
inline void send(std::string_view bytes) {
  sendHeld(platform::lineSend(bytes), platform::lineSendPieces, [](bool) {});
}
inline void flush() {
  sendHeld(platform::lineFlush(), platform::lineFlush, [](bool) {});
}

}  // namespace line_peer
