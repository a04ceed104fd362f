// The visit.
#include "app/door_main.h"

#include "driver/setup/caller_record.h"
#include "driver/term/output.h"
#include "platform/clock.h"

namespace qrib {

void runDoor() {
  door::caller.doorTitle = "The Qrib";
  door::clearScreen();
  door::setColor(11, 0);
  door::writeLine("The Qrib graffiti board");
  door::setColor(7, 0);
  platform::pauseMs(2000);
}

}  // namespace qrib
