// The door's settings.
#include "driver/setup/settings.h"

#include "driver/setup/setup_state.h"

#include <algorithm>
#include <cctype>

namespace door {
namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::size_t indexOf(const SettingRule& rule) { return static_cast<std::size_t>(&rule - settingRules.data()); }

}  // namespace

const SettingRule* findSetting(std::string_view name) {
  const std::string lower = lowerCase(name);
  for (const SettingRule& rule : settingRules)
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
  SetupState::Setting& state = setupState().settings[indexOf(rule)];
  state.value = std::move(value);
  state.given = true;
}

const std::string& settingValue(std::string_view name) {
  static const std::string none;
  const SettingRule* rule = findSetting(name);
  if (rule == nullptr) return none;
  SetupState::Setting& state = setupState().settings[indexOf(*rule)];
  if (!state.given) state.value = rule->defaultValue;
  return state.value;
}

bool settingGiven(std::string_view name) {
  const SettingRule* rule = findSetting(name);
  return rule != nullptr && setupState().settings[indexOf(*rule)].given;
}

}  // namespace door
