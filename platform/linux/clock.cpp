// The time of day, the tick count and pauses.
#include "platform/clock.h"

#include "linux.h"
#include "platform/line.h"
#include "platform/presenter.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

std::int64_t linux_::monotonicMs() { return monotonicNs() / 1000000; }

TimeOfDay timeOfDay() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec)};
}

int msToNextSecond() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return 1000 - static_cast<int>(now.tv_nsec / 1000000);
}

std::uint16_t tickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The PC timer: 1193182 Hz divided by 65536, about 18.2 ticks a second.
  constexpr std::uint64_t timerHz = 1193182;
  const std::uint64_t scaled = static_cast<std::uint64_t>(now.tv_sec) * timerHz +
                               static_cast<std::uint64_t>(now.tv_nsec) * timerHz / 1000000000u;
  return static_cast<std::uint16_t>(scaled / 65536u);
}

void pauseMs(int ms) {
  lineFlush();
  presentScreen();
  // Kept in nanoseconds: a deadline in whole milliseconds, taken late in the
  // current one, would end the pause up to a millisecond early.
  const std::int64_t deadline = monotonicNs() + static_cast<std::int64_t>(ms > 0 ? ms : 0) * 1000000;
  for (;;) {
    linux_::handlePendingSignal();
    const std::int64_t left = deadline - monotonicNs();
    if (left <= 0) return;
    pollfd wake{linux_::signalFd(), POLLIN, 0};
    poll(&wake, 1, static_cast<int>((left + 999999) / 1000000));
  }
}

}  // namespace platform
