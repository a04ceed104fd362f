#include "driver/setup/setup_state.h"

#include <tuple>

namespace door {

namespace {

// All of a record's fields, in order. The binding names every field: one
// more or one fewer in the type does not compile.
auto fieldsOf(const CallerRecord& record) {
  const auto& [userName, firstName, doorTitle, city, phoneNumber, ansiEnabled, securityLevel, baudRate,
               minutesLeft, lockedRate, dropFileDir, alias, errorCorrecting, nodeNumber, irqOverride, comPort,
               commType, commHandle] = record;
  return std::tie(userName, firstName, doorTitle, city, phoneNumber, ansiEnabled, securityLevel, baudRate,
                  minutesLeft, lockedRate, dropFileDir, alias, errorCorrecting, nodeNumber, irqOverride, comPort,
                  commType, commHandle);
}

auto fieldsOf(const CommandLine& line) {
  const auto& [action, parameters, settings] = line;
  return std::tie(action, parameters, settings);
}

}  // namespace

bool operator==(const CallerRecord& left, const CallerRecord& right) { return fieldsOf(left) == fieldsOf(right); }

bool operator==(const CommandLine& left, const CommandLine& right) { return fieldsOf(left) == fieldsOf(right); }

SetupState& setupState() {
  static SetupState part;
  return part;
}

}  // namespace door
