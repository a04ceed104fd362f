#include "driver/supervise/supervise_state.h"

namespace door {

SuperviseState& superviseState() {
  static SuperviseState part;
  return part;
}

}  // namespace door
