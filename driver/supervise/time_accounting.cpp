#include "driver/supervise/time_accounting.h"

#include "driver/setup/caller_record.h"
#include "driver/supervise/supervise_state.h"
#include "platform/clock.h"

namespace door {

namespace {

std::int32_t startSeconds() {
  const DoorStartTime& start = superviseState().doorStartTime;
  return start.hour * 3600 + start.minute * 60 + start.second;
}

}  // namespace

std::int16_t minutesUsed() { return static_cast<std::int16_t>(secondsSince(startSeconds()) / 60); }

std::int64_t msToTimeLimit() {
  // Less than one minute remains once minutesUsed() reaches minutesLeft.
  std::int32_t minutes = caller().minutesLeft;
  const std::int16_t used = minutesUsed();
  if (minutes <= used) minutes = used + 1;  // 16-bit wrap of the remaining minutes
  return msUntilSecondsSince(startSeconds(), minutes * 60);
}

std::int16_t minutesRemaining() { return static_cast<std::int16_t>(caller().minutesLeft - minutesUsed()); }

void noteDoorStartTime() {
  const platform::TimeOfDay now = platform::timeOfDay();
  superviseState().doorStartTime = {now.hour, now.minute, now.second};
}

}  // namespace door
