// Whose door this is: the name its messages, --help and --version give, its
// version, a paragraph for --help, the default of the visit log's name and
// the settings the door adds to the driver's. The Qrib's own until a door
// sets its own, which it does before the command line is first read. It is
// kept by value in setup's part of the driver's state.
#pragma once

#include "driver/setup/settings.h"

#include <string>
#include <vector>

namespace door {

// A setting of the door's own, kept as the door gave it.
struct OwnSetting {
  std::string name;
  std::string values;
  std::string defaultValue;
  std::string help;

  bool operator==(const OwnSetting&) const = default;
};

struct DoorIdentity {
  std::string name = "qrib";
  std::string version;     // empty: the driver's own version
  // --help's first paragraph, followed by the driver's on how a BBS starts
  // the door; one with line ends is the whole paragraph, as it is.
  std::string summary;
  std::string logName = "Qrib.log";
  std::vector<OwnSetting> settings;

  bool operator==(const DoorIdentity&) const = default;
};

// Takes the door's identity; its settings are known from then on.
void setDoorIdentity(DoorIdentity identity);
const DoorIdentity& doorIdentity();

// The door's own settings as rules beside settingRules, made from the
// identity as it is now (their text is the identity's: a rule is good until
// the identity is set again).
std::vector<SettingRule> ownSettingRules();

// The default of a setting: the door's log name for the driver's "log".
std::string_view settingDefault(const SettingRule& rule);

}  // namespace door
