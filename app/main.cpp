// The Qrib: a graffiti board door.
#include "app/door_main.h"
#include "driver/supervise/check.h"
#include "driver/supervise/lifecycle.h"
#include "platform/presenter.h"
#include "platform/process.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// qrib --check CONFIG [PARAM2]: start-up as a visit would run it, up to the
// choice of the caller's line, then what the door understood, as JSON on
// standard output. Opens no line, draws no screen, writes no file.
[[noreturn]] void check(int argc, char** argv) {
  platform::startProcess(argc, argv);
  const std::string report = door::runCheck();
  // After a local logon the terminal is the presenter's: hand it back first,
  // so the report lands on the sysop's ordinary screen.
  if (platform::hasSysopTerminal()) platform::suspendPresenter();
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  platform::exitProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--check") check(argc - 1, argv + 1);
  platform::startProcess(argc, argv);
  door::driverStartup();
  qrib::runDoor();
  platform::exitProgram(0);
}
