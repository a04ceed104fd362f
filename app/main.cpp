// The Qrib: a graffiti board door.
#include "app/door_main.h"
#include "qrib/door.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

// The DOS error a program ends with when memory runs out.
constexpr int insufficientMemory = 8;

void printAndEnd(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  platform::exitProgram(0);
}

// qrib --check CONFIG [PARAM2]: start-up as a visit would run it, up to the
// choice of the caller's line, then what the door understood, as JSON on
// standard output (where that is the caller's line, the visit log has it:
// see checkOutput). Opens no line, draws no screen, writes no board.
[[noreturn]] void check() {
  const std::string report = door::runCheck(qrib::doorFiles);
  // After a local logon the terminal is the presenter's: hand it back first,
  // so the report lands on the sysop's ordinary screen.
  if (platform::hasSysopTerminal()) platform::suspendPresenter();
  printAndEnd(door::checkOutput(report));
  platform::exitProgram(0);
}

// The door's work; main() catches what it could not get from the system.
void runProgram(int argc, char** argv) {
  platform::startProcess(argc, argv);
  switch (door::doorCommandLine().action) {
    case door::CommandAction::help: printAndEnd(door::helpText()); break;
    case door::CommandAction::version: printAndEnd(door::versionText()); break;
    case door::CommandAction::check: check();
    case door::CommandAction::watch: door::runWatcher(door::doorCommandLine().parameters);
    case door::CommandAction::visit: break;
  }
  door::driverStartup();
  qrib::runDoor();
  platform::exitProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    runProgram(argc, argv);
  } catch (const std::exception& failure) {
    // A thread or memory the system would not give (a small ulimit -v).
    platform::reportToStderr(std::string("qrib: out of memory or threads: ") + failure.what() + "\n");
    platform::runtimeError(insufficientMemory);
  }
}
