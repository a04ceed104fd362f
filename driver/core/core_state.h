// The core's part of the driver's state: the supervision registered with it.
#pragma once

namespace door {

class Supervision;

struct CoreState {
  Supervision* supervision = nullptr;

  bool operator==(const CoreState&) const = default;
};

// The one core part of this process's driver (a door is one process per
// caller, so one driver is enough).
CoreState& coreState();

}  // namespace door
