// Whose door this is.
#include "driver/setup/door_identity.h"

namespace door {
namespace {

struct Identity {
  DoorIdentity identity;
  // Views into identity.settings, which is not touched again once they are made.
  std::vector<SettingRule> rules;
};

Identity& current() {
  static Identity held;
  return held;
}

}  // namespace

void setDoorIdentity(DoorIdentity identity) {
  Identity& held = current();
  held.rules.clear();
  held.identity = std::move(identity);
  for (const OwnSetting& own : held.identity.settings)
    held.rules.push_back(SettingRule{own.name, own.values, own.defaultValue, own.help});
}

const DoorIdentity& doorIdentity() { return current().identity; }

const std::vector<SettingRule>& ownSettingRules() { return current().rules; }

std::string_view settingDefault(const SettingRule& rule) {
  if (rule.name == "log" && &rule >= settingRules.data() && &rule < settingRules.data() + settingRules.size())
    return doorIdentity().logName;
  return rule.defaultValue;
}

}  // namespace door
