// Driver start-up and shutdown.
#include "driver/supervise/lifecycle.h"

#include "driver/core/supervision_hooks.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/setup/setup_failure.h"
#include "driver/supervise/caller_setup.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/multitasker.h"
#include "driver/supervise/node_status.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "driver/term/output.h"
#include "driver/term/video.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/process.h"

namespace door {

namespace {
constexpr std::uint8_t startAttribute = 7;
constexpr int outputWindowBottom = 23;
}  // namespace

std::string driverSetup() {
  // Without supervision the caller's time, the idle limit and the carrier
  // would go unchecked: the door does not start.
  if (!supervisionRegistered())
    setupFailure({messageMark, " ERROR: No supervision is registered with the door's driver ",
                  "(the status line, the sysop's keys and the time, idle and carrier checks)!"});
  detectMultitasker();
  platform::setExitHandler(driverExit);
  readCallerSetup();
  return chooseCallerLine();
}

void driverStartup() {
  // Before the log starts: a failure of the setup is logged through the
  // supervision registered here.
  installSupervision();
  startVisitLog();
  const std::string line = driverSetup();

  // The line is opened for a remote visit only: many BBSes name COM1 with a
  // rate of 0 for a local logon, and COM1 may be the sysop's own terminal.
  if (remoteVisit()) {
    openPort(caller().comPort);
    // A remote caller whose line will not open would see nothing at all.
    if (!portIsOpen())
      setupFailure({messageMark, " ERROR: Unable to open the line of COM", std::to_string(caller().comPort), " (",
                    portOpenError(), ")!"});
    setLineParams(caller().lockedRate != 0 ? caller().lockedRate : caller().baudRate, 8, 0, 1);
  }

  noteDoorStartTime();
  platform::startPresenter();
  // A local visit is the sysop's own: without a terminal to show it on (the
  // door's standard input and output a socket, a pipe or a file), nobody
  // would ever see it.
  if (!remoteVisit() && !platform::hasSysopTerminal()) {
    // A terminal is there, but its type cannot be drawn on: TERM is the fault.
    if (const std::string& problem = platform::sysopTerminalTypeProblem(); !problem.empty())
      setupFailure({messageMark, " ERROR: A local visit (connect rate 0) needs a terminal type that can place the cursor: ",
                    problem, " (set TERM to the terminal's type, such as xterm)!"});
    setupFailure({messageMark,
                  " ERROR: A local visit (connect rate 0) needs a terminal on standard input and output!"});
  }
  logVisitStart(line);
  startWatching();
  platform::setTextAttribute(startAttribute);
  platform::setWindow(1, 1, platform::screenColumns, platform::screenRows);
  platform::clearWindow();
  platform::setWindow(1, 1, platform::screenColumns, outputWindowBottom);
  drawStatusLine(true);
}

void driverExit() {
  setColor(7, 0);
  closePort();
  platform::setTextAttribute(startAttribute);
  platform::setWindow(1, outputWindowBottom + 1, platform::screenColumns, platform::screenRows);
  platform::clearWindow();
  logVisitEnd();
}

}  // namespace door
