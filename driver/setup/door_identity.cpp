// Whose door this is.
#include "driver/setup/door_identity.h"

#include "driver/setup/setup_state.h"

namespace door {

void setDoorIdentity(DoorIdentity identity) { setupState().identity = std::move(identity); }

const DoorIdentity& doorIdentity() { return setupState().identity; }

std::vector<SettingRule> ownSettingRules() {
  std::vector<SettingRule> rules;
  for (const OwnSetting& own : doorIdentity().settings)
    rules.push_back(SettingRule{own.name, own.values, own.defaultValue, own.help, true});
  return rules;
}

std::string_view settingDefault(const SettingRule& rule) {
  if (!rule.own && rule.name == "log") return doorIdentity().logName;
  return rule.defaultValue;
}

}  // namespace door
