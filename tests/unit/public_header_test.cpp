// The public headers beside the driver's own. A door reads the driver's one
// caller record and sets only its title. Both header sets are included here,
// so an operation qrib/door.h declares with another return type or another
// noreturn than the driver's does not compile (and one with other
// parameters does not link: public_operations_test.cpp).
#include "qrib/door.h"

#include "door_fixture.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/strings.h"
#include "driver/setup/text_file.h"
#include "driver/supervise/check.h"
#include "driver/supervise/lifecycle.h"
#include "driver/supervise/node_status.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "driver/supervise/watch_client.h"
#include "driver/term/file_display.h"
#include "driver/term/input.h"
#include "driver/term/output.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/wait.h"

#include <string>

namespace {

using namespace testing_door;

class PublicHeader : public DoorTest {};

TEST_F(PublicHeader, TheRecordADoorReadsIsTheOneStartUpFills) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.userName = "Ann Smith";
    caller.securityLevel = 20;
  });
  EXPECT_EQ(&door::callerRecord(), &door::caller());
  EXPECT_EQ(door::callerRecord().userName, "Ann Smith");
  EXPECT_EQ(door::callerRecord().securityLevel, 20);
  EXPECT_FALSE(door::remoteVisit());
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.baudRate = 2400; });
  EXPECT_TRUE(door::remoteVisit());
}

TEST_F(PublicHeader, ADoorsTitleIsOnTheStatusLine) {
  door::setDoorTitle("The Qrib Graffiti Wall");
  EXPECT_EQ(door::callerRecord().doorTitle, "The Qrib Graffiti Wall");
  door::drawStatusLine(true);
  EXPECT_EQ(screenRow(24).substr(28, 22), "The Qrib Graffiti Wall");
}

TEST_F(PublicHeader, ADoorsTitleKeepsWhatARecordFieldHolds) {
  door::setDoorTitle(std::string(door::maxStringLength + 10, 'T'));
  EXPECT_EQ(door::callerRecord().doorTitle, std::string(door::maxStringLength, 'T'));
}

}  // namespace
