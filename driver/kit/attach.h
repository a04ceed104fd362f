// For the driver's own tests: a door value over a driver the test has set up
// itself (the fake platform, a caller arranged), which runs no start-up and
// ends nothing when it goes.
#pragma once

#include "qrib/visit.h"

namespace qrib::kit {

// The identity's title is put on the status line, as a door value's start-up puts it.
struct Attach {
  static Door door(const Identity& identity);
};

}  // namespace qrib::kit
