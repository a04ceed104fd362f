// The driver and the fake platform back to their program-start state: for
// in-process tests and fuzz targets, which run many visits in one process.
#pragma once

#include "driver/setup/caller_record.h"
#include "driver/setup/settings.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/reset_driver.h"
#include "platform/fake.h"

#include <utility>

namespace testing_door {

// The driver as a program's start-up leaves it before the drop file: its
// state fresh and the visit's supervision registered.
inline void resetDoor() {
  platform::fake::reset();
  door::resetDriver();
  door::installSupervision();
  // In-process visits keep no log unless a test asks for one: they would
  // write it wherever the test runs.
  door::putSetting(*door::findSetting("log"), "off");
}

// Hands the driver the caller a test arranges, as one value: the record as
// it stands, with the changes arrange makes to the copy.
template <typename Arrange>
void arrangeCaller(Arrange arrange) {
  door::CallerRecord record = door::callerRecord();
  arrange(record);
  door::useCallerRecord(std::move(record));
}

}  // namespace testing_door
