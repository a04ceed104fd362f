#include "driver/supervise/driver_state.h"

namespace door {

DriverState driverState() { return {coreState(), setupState(), serialState(), termState(), superviseState()}; }

void setDriverState(const DriverState& state) {
  // The binding names every part: one more or one fewer does not compile.
  const auto& [core, setup, serial, term, supervise] = state;
  coreState() = core;
  setupState() = setup;
  serialState() = serial;
  termState() = term;
  superviseState() = supervise;
}

}  // namespace door
