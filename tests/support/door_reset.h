// The driver and the fake platform back to their program-start state: for
// in-process tests and fuzz targets, which run many visits in one process.
#pragma once

#include "driver/setup/settings.h"
#include "driver/supervise/reset_driver.h"
#include "platform/fake.h"

namespace testing_door {

inline void resetDoor() {
  platform::fake::reset();
  door::resetDriver();
  // In-process visits keep no log unless a test asks for one: they would
  // write it wherever the test runs.
  door::putSetting(*door::findSetting("log"), "off");
}

}  // namespace testing_door
