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

constexpr std::int64_t nsPerSecond = 1000000000;
constexpr std::int64_t nsPerDay = 86400 * nsPerSecond;

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * nsPerSecond + now.tv_nsec;
}

// The local time of day is read once, together with the monotonic clock, and
// then advanced by the monotonic clock: the one clock that poll() timeouts
// and pauses run on. So a wait timed to end at a whole second finds that
// second on the clock when it wakes (a separate wall clock, coarse or slewed,
// may still show the second before and cost a whole extra second), and a
// change of the system time or of daylight saving during a visit does not
// bend the caller's time on. Midnight is passed by taking the day's modulus.
struct DayAnchor {
  std::int64_t monotonic;  // ns of the monotonic clock at the reading
  std::int64_t ofDay;      // ns since local midnight at the same moment
};

DayAnchor readAnchor() {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const std::int64_t monotonic = monotonicNs();
  const time_t seconds = wall.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in :59
  const std::int64_t ofDay = (static_cast<std::int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + second) * nsPerSecond +
                             wall.tv_nsec;
  return {monotonic, ofDay};
}

std::int64_t nsOfDay() {
  static const DayAnchor anchor = readAnchor();
  return (anchor.ofDay + monotonicNs() - anchor.monotonic) % nsPerDay;
}

}  // namespace

std::int64_t linux_::monotonicMs() { return monotonicNs() / 1000000; }

TimeOfDay timeOfDay() {
  const std::int64_t ns = nsOfDay();
  const auto seconds = static_cast<int>(ns / nsPerSecond);
  return {static_cast<std::uint16_t>(seconds / 3600), static_cast<std::uint16_t>(seconds / 60 % 60),
          static_cast<std::uint16_t>(seconds % 60), static_cast<std::uint16_t>(ns % nsPerSecond / 1000000)};
}

int msToNextSecond() { return 1000 - timeOfDay().millisecond; }

std::int64_t monotonicMs() { return monotonicNs() / 1000000; }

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
  static_cast<void>(lineFlush());  // as far as the line takes it now: see waitForInput
  presentScreen();
  // Kept in nanoseconds: a deadline in whole milliseconds, taken late in the
  // current one, would end the pause up to a millisecond early. The line is
  // watched meanwhile as in any wait (what the caller sends is taken, a
  // hang-up seen), and so are the keyboard and the watchers; none of them
  // ends the pause.
  const std::int64_t deadline = monotonicNs() + static_cast<std::int64_t>(ms > 0 ? ms : 0) * 1000000;
  for (;;) {
    linux_::handlePendingSignal();
    const std::int64_t left = deadline - monotonicNs();
    if (left <= 0) return;
    linux_::waitForLineEvent(static_cast<int>((left + 999999) / 1000000), -1);
  }
}

}  // namespace platform
