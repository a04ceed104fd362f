// Who the caller is and how to reach them.
#include "driver/supervise/caller_setup.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/config.h"
#include "driver/setup/setup_failure.h"
#include "driver/setup/text_file.h"
#include "platform/line.h"
#include "platform/process.h"

namespace door {

void readCallerSetup() {
  readDriverConfig();
  caller.firstName = firstNameOf(caller.userName);
  takeIrqParameter();
}

void takeIrqParameter() {
  const std::vector<std::string>& parameters = doorCommandLine().parameters;
  if (parameters.size() < 2) return;
  const std::int32_t irq = wholeNumber(parameters[1]);  // "/L" is no number: 0
  if (irq < 0 || irq > highestIrq) setupFailure({messageMark, " ERROR: Invalid Nonstandard IRQ!"});
  caller.irqOverride = static_cast<std::int16_t>(irq);
}

std::string chooseCallerLine() {
  if (!remoteVisit()) return "local";
  std::string description;
  std::string error;
  if (!platform::describeLine(caller.comPort, description, error)) setupFailure({messageMark, " ERROR: ", error, "!"});
  return description;
}

}  // namespace door
