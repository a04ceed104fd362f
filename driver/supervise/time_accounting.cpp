#include "driver/supervise/time_accounting.h"

#include "driver/setup/caller_record.h"
#include "platform/clock.h"

namespace door {

DoorStartTime doorStartTime;

namespace {

constexpr std::int32_t secondsPerDay = 86400;

std::int32_t secondsOf(const platform::TimeOfDay& time) { return time.hour * 3600 + time.minute * 60 + time.second; }

std::int32_t interval(std::int32_t now, std::int32_t reference) {
  return now >= reference ? now - reference : now + secondsPerDay - reference;
}

std::int32_t startSeconds() { return doorStartTime.hour * 3600 + doorStartTime.minute * 60 + doorStartTime.second; }

}  // namespace

std::int32_t secondsOfDay() { return secondsOf(platform::timeOfDay()); }

std::int32_t secondsSince(std::int32_t reference) { return interval(secondsOfDay(), reference); }

std::int16_t minutesUsed() { return static_cast<std::int16_t>(secondsSince(startSeconds()) / 60); }

std::int64_t msUntilSecondsSince(std::int32_t reference, std::int32_t seconds) {
  const platform::TimeOfDay now = platform::timeOfDay();
  const std::int32_t passed = interval(secondsOf(now), reference);
  if (passed >= seconds) return 0;
  return static_cast<std::int64_t>(seconds - passed) * 1000 - now.millisecond;
}

std::int64_t msToTimeLimit() {
  // Less than one minute remains once minutesUsed() reaches minutesLeft.
  std::int32_t minutes = caller.minutesLeft;
  const std::int16_t used = minutesUsed();
  if (minutes <= used) minutes = used + 1;  // 16-bit wrap of the remaining minutes
  return msUntilSecondsSince(startSeconds(), minutes * 60);
}

std::int16_t minutesRemaining() { return static_cast<std::int16_t>(caller.minutesLeft - minutesUsed()); }

void noteDoorStartTime() {
  const platform::TimeOfDay now = platform::timeOfDay();
  doorStartTime = {now.hour, now.minute, now.second};
}

}  // namespace door
