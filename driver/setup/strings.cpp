// Small string rules of the setup.
#include "driver/setup/strings.h"

namespace door {

std::uint8_t upperCase(std::uint8_t byte) { return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte; }

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(upperCase(static_cast<std::uint8_t>(c)));
  return text;
}

void trimBlanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

}  // namespace door
