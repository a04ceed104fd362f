/*
 * Creates the shared serial state on first call, then returns it.
 */
#include "driver/serial/serial_state.h"

namespace door {

SerialState& serialState() {
  static SerialState part;
  return part;
}

}  // namespace door
