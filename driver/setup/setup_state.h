// Setup's part of the driver's state: the door's identity, the caller
// record, the command line and the settings, the start directory, where the sysop's messages go and
// the visit log's progress. Setup's files keep nothing of their own.
#pragma once

#include "driver/setup/settings.h"
#include "driver/setup/caller_fields.h"
#include "driver/setup/command_line_parts.h"
#include "driver/setup/door_identity.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace door {

// Every field compared (a field added to either type breaks the build here
// until it is compared too).
bool operator==(const CallerRecord& left, const CallerRecord& right);
bool operator==(const CommandLine& left, const CommandLine& right);

struct SetupState {
  // Whose door this is, as the door gave it before start-up (door_identity.h).
  DoorIdentity identity;
  // The caller record start-up fills (caller_record.h).
  CallerRecord caller;
  // This run's command line, once parsed (command_line.cpp).
  std::optional<CommandLine> commandLine;
  // Each setting as given, by the index of its rule: the driver's rules,
  // then the door's own (settings.cpp); a fresh state has none given.
  struct Setting {
    std::string value;
    bool given = false;
    bool operator==(const Setting&) const = default;
  };
  std::vector<Setting> settings;
  // The directory the door started in, and whether it has moved since
  // (config.cpp).
  std::string startDirectory;
  bool directoryChanged = false;
  // Whether the caller's line is known yet, and whether it is standard input
  // and output (sysop_report.cpp).
  enum class LineKnown { notYet, standardIo, other };
  LineKnown callerLine = LineKnown::notYet;
  // The visit log's progress (event_log.cpp).
  bool logStarted = false;
  bool checkRun = false;
  bool failureReported = false;
  bool nodeKnown = false;

  bool operator==(const SetupState&) const = default;
};

// The one setup part of this process's driver.
SetupState& setupState();

}  // namespace door
