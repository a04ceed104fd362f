#include "driver/core/supervision_hooks.h"

#include "driver/core/core_state.h"
#include "platform/process.h"

namespace door {

namespace {
// The exit code of a program whose driver was used without supervision.
constexpr int unsupervisedExitCode = 70;
}  // namespace

void registerSupervision(Supervision& checks) { coreState().supervision = &checks; }

bool supervisionRegistered() { return coreState().supervision != nullptr; }

Supervision& supervision() {
  Supervision* const checks = coreState().supervision;
  if (checks == nullptr) {
    platform::reportToStderr("The door's driver was used with no supervision registered (start the visit first).\n");
    platform::exitProgram(unsupervisedExitCode);
  }
  return *checks;
}

}  // namespace door
