#include "driver/core/seconds.h"

#include "platform/clock.h"

namespace door {

namespace {

constexpr std::int32_t secondsPerDay = 86400;

std::int32_t secondsOf(const platform::TimeOfDay& time) { return time.hour * 3600 + time.minute * 60 + time.second; }

std::int32_t interval(std::int32_t now, std::int32_t reference) {
  return now >= reference ? now - reference : now + secondsPerDay - reference;
}

}  // namespace

std::int32_t secondsOfDay() { return secondsOf(platform::timeOfDay()); }

std::int32_t secondsSince(std::int32_t reference) { return interval(secondsOfDay(), reference); }

std::int64_t msUntilSecondsSince(std::int32_t reference, std::int32_t seconds) {
  const platform::TimeOfDay now = platform::timeOfDay();
  const std::int32_t passed = interval(secondsOf(now), reference);
  if (passed >= seconds) return 0;
  return static_cast<std::int64_t>(seconds - passed) * 1000 - now.millisecond;
}

}  // namespace door
