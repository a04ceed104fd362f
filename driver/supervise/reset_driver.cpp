#include "driver/supervise/reset_driver.h"

#include "driver/serial/charset.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/settings.h"
#include "driver/setup/sysop_report.h"
#include "driver/supervise/chat.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/multitasker.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "driver/term/ansi.h"
#include "driver/term/input.h"

namespace door {

void resetDriver() {
  installSupervision();
  caller = CallerRecord{};
  resetSettings();
  resetCommandLine();
  resetSysopReport();
  portOpen = false;
  rxHead.store(0);
  rxTail.store(0);
  xoffReceived.store(false);
  resetCallerCharset();
  resetAnsiInterpreter();
  afterCallerCr = false;
  dropCallerBytesAhead();
  statusHelpShown = false;
  savedCursorShape = -1;
  multitaskerKind = 0;
  doorStartTime = {};
  inChat = false;
  resetVisitLog();
}

}  // namespace door
