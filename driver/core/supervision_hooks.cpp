#include "driver/core/supervision_hooks.h"

#include <limits>

namespace door {

namespace {

void noDraw(bool) {}
void noKey(std::uint8_t) {}
// Without supervision nothing counts the caller's time down.
std::int16_t allMinutes() { return std::numeric_limits<std::int16_t>::max(); }
std::int64_t noLimit() { return std::numeric_limits<std::int32_t>::max(); }
void nothing() {}
void noPass(bool) {}
void noNote(std::string_view) {}

}  // namespace

SupervisionHooks idleSupervision() {
  return {noDraw, noKey, allMinutes, noLimit, nothing, noPass, noNote, noNote, noNote, noNote};
}

SupervisionHooks supervision = idleSupervision();

}  // namespace door
