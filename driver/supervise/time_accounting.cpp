#include "driver/supervise/time_accounting.h"

#include "driver/setup/caller_record.h"
#include "platform/clock.h"

namespace door {

DoorStartTime doorStartTime;

namespace {
constexpr std::int32_t secondsPerDay = 86400;
}

std::int32_t secondsOfDay() {
  const platform::TimeOfDay now = platform::timeOfDay();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

std::int32_t secondsSince(std::int32_t reference) {
  const std::int32_t now = secondsOfDay();
  return now >= reference ? now - reference : now + secondsPerDay - reference;
}

std::int16_t minutesUsed() {
  const std::int32_t start = doorStartTime.hour * 3600 + doorStartTime.minute * 60 + doorStartTime.second;
  return static_cast<std::int16_t>(secondsSince(start) / 60);
}

std::int16_t minutesRemaining() { return static_cast<std::int16_t>(caller.minutesLeft - minutesUsed()); }

void noteDoorStartTime() {
  const platform::TimeOfDay now = platform::timeOfDay();
  doorStartTime = {now.hour, now.minute, now.second};
}

}  // namespace door
