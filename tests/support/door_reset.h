// The driver's state back to its program-start values, over the fake
// platform: for in-process tests and fuzz targets, which run many visits in
// one process.
#pragma once

#include "driver/serial/charset.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/settings.h"
#include "driver/supervise/chat.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/multitasker.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "driver/term/ansi.h"
#include "driver/term/input.h"
#include "driver/term/video.h"
#include "platform/fake.h"

namespace testing_door {

inline void resetDoor() {
  platform::fake::reset();
  door::installSupervision();
  door::caller = door::CallerRecord{};
  door::resetAnsiInterpreter();
  door::statusHelpShown = 0;
  door::savedCursorShape = -1;
  door::portOpen = false;
  door::rxHead.store(0);
  door::rxTail.store(0);
  door::xoffReceived.store(false);
  door::resetCallerCharset();
  door::videoSegment = door::colorVideoSegment;
  door::multitaskerKind = 0;
  door::doorStartTime = {};
  door::inChat = 0;
  door::resetSettings();
  door::resetCommandLine();
  door::afterCallerCr = false;
  door::resetVisitLog();
  // In-process visits keep no log unless a test asks for one: they would
  // write it wherever the test runs.
  door::putSetting(*door::findSetting("log"), "off");
}

}  // namespace testing_door
