#include "driver/core/core_state.h"

namespace door {

CoreState& coreState() {
  static CoreState part;
  return part;
}

}  // namespace door
