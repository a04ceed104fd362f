// The board's visit for the in-process tests, the fuzzers and the
// benchmarks: a door value over the driver they arranged themselves (no
// start-up runs, nothing ends when it goes), and the board's state beside it.
#pragma once

#include "app/door_main.h"
#include "app/visit.h"
#include "driver/kit/attach.h"

#include <memory>
#include <optional>

namespace testing_board {

struct HeldVisit {
  std::unique_ptr<qrib::Door> door;
  std::optional<graffiti::Visit> visit;
};

inline HeldVisit& heldVisit() {
  static HeldVisit held;
  return held;
}

// A fresh visit: the board's state at its start, the Qrib's title on the
// status line.
inline graffiti::Visit& resetVisit() {
  HeldVisit& held = heldVisit();
  held.visit.reset();
  held.door.reset(new qrib::Door(qrib::kit::Attach::door(graffiti::identity())));
  return held.visit.emplace(*held.door);
}

// The visit under way (a fresh one the first time).
inline graffiti::Visit& visit() {
  HeldVisit& held = heldVisit();
  return held.visit ? *held.visit : resetVisit();
}

}  // namespace testing_board
