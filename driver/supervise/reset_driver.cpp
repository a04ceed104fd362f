#include "driver/supervise/reset_driver.h"

#include "driver/supervise/driver_state.h"
#include "platform/process.h"

namespace door {

void resetDriver() {
  setDriverState(DriverState{});
  platform::divertReports(nullptr);
}

}  // namespace door
