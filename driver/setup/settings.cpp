// The door's settings.
#include "driver/setup/settings.h"

#include "driver/setup/door_identity.h"
#include "driver/setup/setup_state.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace door {
namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The driver's settings first, then the door's own.
SetupState::Setting& stateOf(const SettingRule& rule) {
  const std::vector<SettingRule>& own = ownSettingRules();
  const bool isOwn = !own.empty() && &rule >= own.data() && &rule < own.data() + own.size();
  const auto index = isOwn ? settingRules.size() + static_cast<std::size_t>(&rule - own.data())
                           : static_cast<std::size_t>(&rule - settingRules.data());
  std::vector<SetupState::Setting>& states = setupState().settings;
  if (states.size() <= index) states.resize(index + 1);
  return states[index];
}

}  // namespace

const SettingRule* findSetting(std::string_view name) {
  const std::string lower = lowerCase(name);
  for (const SettingRule& rule : settingRules)
    if (rule.name == lower) return &rule;
  for (const SettingRule& rule : ownSettingRules())
    if (rule.name == lower) return &rule;
  return nullptr;
}

bool normalizeSettingValue(const SettingRule& rule, std::string_view value, std::string& normalized) {
  if (value.empty()) return false;
  if (rule.values.empty()) {
    normalized = value;
    return true;
  }
  const std::string lower = lowerCase(value);
  std::string_view choices = rule.values;
  while (!choices.empty()) {
    const std::size_t bar = std::min(choices.find('|'), choices.size());
    if (choices.substr(0, bar) == lower) {
      normalized = lower;
      return true;
    }
    choices.remove_prefix(std::min(bar + 1, choices.size()));
  }
  return false;
}

void putSetting(const SettingRule& rule, std::string value) {
  SetupState::Setting& state = stateOf(rule);
  state.value = std::move(value);
  state.given = true;
}

const std::string& settingValue(std::string_view name) {
  static const std::string none;
  const SettingRule* rule = findSetting(name);
  if (rule == nullptr) return none;
  SetupState::Setting& state = stateOf(*rule);
  if (!state.given) state.value = settingDefault(*rule);
  return state.value;
}

bool settingGiven(std::string_view name) {
  const SettingRule* rule = findSetting(name);
  return rule != nullptr && stateOf(*rule).given;
}

}  // namespace door
