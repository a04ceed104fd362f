// Which backend stands behind COMn: $DOOR_COMn names a device path, "stdio"
// or "fd:N"; unset (or empty), COMn is stdio, as most Linux BBSes hand a
// native door its caller on standard input and output.
#include "platform/line.h"

#include <cstdlib>
#include <string>

namespace platform {

bool describeLine(int portNumber, std::string& description, std::string& error) {
  const std::string variable = "DOOR_COM" + std::to_string(portNumber);
  const char* value = std::getenv(variable.c_str());
  const std::string setting = value == nullptr ? "" : value;
  if (setting.empty() || setting == "stdio") {
    description = "stdio";
    return true;
  }
  if (setting.rfind("fd:", 0) == 0) {
    const std::string digits = setting.substr(3);
    bool valid = !digits.empty() && digits.size() <= 9;
    for (char c : digits) valid = valid && c >= '0' && c <= '9';
    if (!valid) {
      error = variable + "=" + setting + " is not a descriptor number";
      return false;
    }
    description = "fd:" + std::to_string(std::stoi(digits));
    return true;
  }
  if (setting.front() != '/') {
    error = variable + "=" + setting + " is not a device path, stdio or fd:N";
    return false;
  }
  description = setting;
  return true;
}

}  // namespace platform
