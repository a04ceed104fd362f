#include "driver/supervise/multitasker.h"

#include "driver/supervise/supervise_state.h"

#include <array>

namespace door {

namespace {

using Test = bool (*)();
using Release = void (*)();

bool never() { return false; }
void nothing() {}

// Indexed by kind. DESQview, enhanced-mode Windows and the OS/2 DOS box
// cannot be present under Linux, so each of their probes answers no and
// there is nothing to release.
constexpr std::array<Test, 5> tests = {never, never, never, never, never};
constexpr std::array<Release, 5> releases = {nothing, nothing, nothing, nothing, nothing};

}  // namespace

std::int16_t detectMultitasker() {
  for (std::int16_t kind = 1; kind < static_cast<std::int16_t>(tests.size()); ++kind) {
    if (tests[static_cast<std::size_t>(kind)]()) {
      superviseState().multitaskerKind = kind;
      return kind;
    }
  }
  return 0;
}

void releaseTimeSlice() { releases[static_cast<std::size_t>(superviseState().multitaskerKind)](); }

}  // namespace door
