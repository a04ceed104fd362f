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

// The index of a rule among the driver's settings, then the door's own.
template <typename Rules>
std::size_t indexIn(const Rules& rules, std::string_view name) {
  std::size_t index = 0;
  while (index < rules.size() && rules[index].name != name) ++index;
  return index;
}

SetupState::Setting& stateOf(const SettingRule& rule) {
  const std::size_t index = rule.own ? settingRules.size() + indexIn(doorIdentity().settings, rule.name)
                                     : indexIn(settingRules, rule.name);
  std::vector<SetupState::Setting>& states = setupState().settings;
  if (states.size() <= index) states.resize(index + 1);
  return states[index];
}

}  // namespace

std::optional<SettingRule> findSetting(std::string_view name) {
  const std::string lower = lowerCase(name);
  for (const SettingRule& rule : settingRules)
    if (rule.name == lower) return rule;
  for (const SettingRule& rule : ownSettingRules())
    if (rule.name == lower) return rule;
  return std::nullopt;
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
  const std::optional<SettingRule> rule = findSetting(name);
  if (!rule) return none;
  SetupState::Setting& state = stateOf(*rule);
  if (!state.given) state.value = settingDefault(*rule);
  return state.value;
}

bool settingGiven(std::string_view name) {
  const std::optional<SettingRule> rule = findSetting(name);
  return rule && stateOf(*rule).given;
}

}  // namespace door
