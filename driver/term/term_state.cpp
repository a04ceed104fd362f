#include "driver/term/term_state.h"

namespace door {

TermState& termState() {
  static TermState part;
  return part;
}

}  // namespace door
