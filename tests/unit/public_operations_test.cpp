// What a door sees: this file includes qrib/door.h and nothing else of the
// driver or the platform, and names every operation the public headers
// declare, so one that the libraries do not define with the same
// parameters fails to link here.
#include "qrib/door.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Operation {
  const char* name;
  void (*address)();
};

// Any function pointer converts to void (*)() and back unchanged.
template <typename Function>
Operation operation(const char* name, Function* address) {
  return {name, reinterpret_cast<void (*)()>(address)};
}

const std::vector<Operation>& publicOperations() {
  static const std::vector<Operation> operations = {
      // qrib/caller.h
      operation("callerRecord", &door::callerRecord),
      operation("setDoorTitle", &door::setDoorTitle),
      // qrib/command_line.h
      operation("doorCommandLine", &door::doorCommandLine),
      operation("helpText", &door::helpText),
      operation("versionText", &door::versionText),
      // qrib/text_file.h
      operation("openTextFile", &door::openTextFile),
      operation("readTextLine", &door::readTextLine),
      operation("readNumber", &door::readNumber),
      operation("atEndOfText", &door::atEndOfText),
      operation("closeTextFile", &door::closeTextFile),
      operation("skipByteOrderMark", &door::skipByteOrderMark),
      // qrib/files.h
      operation("openLockedForAppend", &platform::openLockedForAppend),
      operation("openLockedForReading", &platform::openLockedForReading),
      operation("tryOpenLockedForAppend", &platform::tryOpenLockedForAppend),
      operation("tryOpenLockedForReading", &platform::tryOpenLockedForReading),
      operation("unlockFile", &platform::unlockFile),
      operation("writeFile", &platform::writeFile),
      operation("fileSize", &platform::fileSize),
      operation("readFileAt", &platform::readFileAt),
      operation("truncateFile", &platform::truncateFile),
      operation("syncFile", &platform::syncFile),
      operation("cutFileFront", &platform::cutFileFront),
      operation("closeFile", &platform::closeFile),
      operation("probeAppend", &platform::probeAppend),
      operation("appendOnlyFile", &platform::appendOnlyFile),
      // qrib/door.h: the platform
      operation("startProcess", &platform::startProcess),
      operation("exitProgram", &platform::exitProgram),
      operation("runtimeError", static_cast<void (*)(int)>(&platform::runtimeError)),
      operation("runtimeError(named)",
                static_cast<void (*)(int, std::string_view, std::string_view)>(&platform::runtimeError)),
      operation("reportToStderr", &platform::reportToStderr),
      operation("pauseMs", &platform::pauseMs),
      operation("tickCount", &platform::tickCount),
      operation("waitForInput", &platform::waitForInput),
      operation("keyPressed", &platform::keyPressed),
      operation("hasSysopTerminal", &platform::hasSysopTerminal),
      operation("suspendPresenter", &platform::suspendPresenter),
      // qrib/door.h: the driver
      operation("driverStartup", &door::driverStartup),
      operation("runCheck", &door::runCheck),
      // qrib/door_file.h
      operation("checkDoorFile", &door::checkDoorFile),
      operation("checkOutput", &door::checkOutput),
      operation("runWatcher", &door::runWatcher),
      operation("writeText", &door::writeText),
      operation("writeLine", &door::writeLine),
      operation("setColor", &door::setColor),
      operation("clearScreen", &door::clearScreen),
      operation("showFile", &door::showFile),
      operation("detectAnsi", &door::detectAnsi),
      operation("getKey", &door::getKey),
      operation("readLine", &door::readLine),
      operation("readLocalKey", &door::readLocalKey),
      operation("upperCase(text)", static_cast<std::string (*)(std::string)>(&door::upperCase)),
      operation("upperCase(byte)", static_cast<std::uint8_t (*)(std::uint8_t)>(&door::upperCase)),
      operation("carrierPresent", &door::carrierPresent),
      operation("minutesRemaining", &door::minutesRemaining),
      operation("endForCarrierLoss", &door::endForCarrierLoss),
      operation("endForTimeUsedUp", &door::endForTimeUsedUp),
      operation("noteEnding", &door::noteEnding),
      operation("logEvent", &door::logEvent),
      operation("logQuoted", &door::logQuoted),
      operation("setDoorActivity", &door::setDoorActivity),
  };
  return operations;
}

TEST(PublicOperations, EveryOneTheHeadersDeclareIsInTheLibraries) {
  for (const Operation& op : publicOperations()) EXPECT_NE(op.address, nullptr) << op.name;
}

}  // namespace
