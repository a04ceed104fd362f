// Who the caller is and how to reach them.
#include "driver/supervise/caller_setup.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/command_line.h"
#include "driver/setup/config.h"
#include "driver/setup/settings.h"
#include "driver/setup/setup_failure.h"
#include "driver/setup/sysop_report.h"
#include "driver/setup/text_file.h"
#include "driver/supervise/supervise_state.h"
#include "platform/line.h"
#include "platform/process.h"

namespace door {

void readCallerSetup() {
  readDriverConfig();
  caller().firstName = firstNameOf(caller().userName);
  takeIrqParameter();
}

void takeIrqParameter() {
  const std::vector<std::string>& parameters = doorCommandLine().parameters;
  if (parameters.size() < 2) return;
  const std::int32_t irq = wholeNumber(parameters[1]);  // "/L" is no number: 0
  if (irq < 0 || irq > highestIrq) setupFailure({messageMark, " ERROR: Invalid Nonstandard IRQ!"});
  caller().irqOverride = static_cast<std::int16_t>(irq);
}

namespace {

// The value of the line and telnet settings that leaves the choice to the door.
constexpr std::string_view automatic = "auto";
// Descriptors 0 to 2 are standard input, output and error: a handle naming
// one of them means the door's standard input and output.
constexpr std::int32_t firstInheritedHandle = 3;
// DOOR32.SYS's comm type of a telnet connection.
constexpr std::int16_t telnetCommType = 2;

// The descriptor a "fd:N" description names, or -1.
int descriptorOf(const std::string& description) {
  return description.starts_with("fd:") ? std::stoi(description.substr(3)) : -1;
}

// The line when nothing names it: the drop file's handle when it is an open
// socket or terminal (a socket door, a pseudo-terminal handed over as a
// descriptor), else standard input and output, where every BBS that writes
// -1, 0 or a handle it did not pass really has its caller.
std::string lineFromDropFile() {
  if (caller().commHandle < firstInheritedHandle) return "stdio";
  const platform::DescriptorKind kind = platform::descriptorKind(caller().commHandle);
  if (kind == platform::DescriptorKind::streamSocket || kind == platform::DescriptorKind::terminal)
    return "fd:" + std::to_string(caller().commHandle);
  return "stdio";
}

// The line is the door's standard input and output.
bool isStandardIo(const std::string& description) {
  const int fd = descriptorOf(description);
  return description == "stdio" || (fd >= 0 && fd < firstInheritedHandle);
}

}  // namespace

std::string chooseCallerLine() {
  superviseState().telnetChosen = false;
  platform::chooseLine("", false);
  if (!remoteVisit()) {
    noteCallerLine(false);
    return "local";
  }
  std::string description;
  std::string error;
  const std::string& lineSetting = settingValue("line");
  if (lineSetting != automatic) {
    if (!platform::parseLineValue(lineSetting, description, error))
      setupFailure({messageMark, " ERROR: Setting 'line' ", lineSetting, " ", error, "!"});
  } else if (platform::lineVariableSet(caller().comPort)) {
    if (!platform::describeLine(caller().comPort, description, error)) setupFailure({messageMark, " ERROR: ", error, "!"});
  } else {
    description = lineFromDropFile();
  }
  // A socket handed over with comm type 2 is the caller's own telnet
  // connection (WWIV, Magicka, Maximus); a connect-back socket, a terminal
  // or standard input carries what the BBS relays, telnet already done.
  const std::string& telnetSetting = settingValue("telnet");
  if (telnetSetting != automatic)
    superviseState().telnetChosen = telnetSetting == "on";
  else
    superviseState().telnetChosen = caller().commType == telnetCommType &&
                   platform::descriptorKind(descriptorOf(description)) == platform::DescriptorKind::streamSocket;
  platform::chooseLine(description, superviseState().telnetChosen);
  noteCallerLine(isStandardIo(description));
  routeSysopMessages();
  return description;
}

bool callerLineTelnet() { return superviseState().telnetChosen; }

}  // namespace door
