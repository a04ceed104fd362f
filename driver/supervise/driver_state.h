// The driver's state as one value: a part per layer. Each layer keeps its own
// part (a lower layer cannot see the ones above it) and reaches it through
// its accessor; nothing else in the driver is mutable. Here, at the top, the
// parts are taken, compared and put back as a whole.
#pragma once

#include "driver/core/core_state.h"
#include "driver/serial/serial_state.h"
#include "driver/setup/setup_state.h"
#include "driver/supervise/supervise_state.h"
#include "driver/term/term_state.h"

namespace door {

struct DriverState {
  CoreState core;
  SetupState setup;
  SerialState serial;
  TermState term;
  SuperviseState supervise;

  bool operator==(const DriverState&) const = default;
};

// A copy of every part as it is now.
DriverState driverState();

// Every part set from state (a part added to DriverState and not set here
// does not compile).
void setDriverState(const DriverState& state);

}  // namespace door
