// Setup failures.
#include "driver/setup/setup_failure.h"

#include "platform/console.h"
#include "platform/process.h"

#include <string>

namespace door {

void writeLocal(std::string_view bytes) {
  for (char c : bytes) platform::consoleWrite(static_cast<std::uint8_t>(c));
}

void setupFailure(std::initializer_list<std::string_view> pieces) {
  std::string message = "\a\a";
  for (std::string_view piece : pieces) message += piece;
  message += "\r\n";
  writeLocal(message);
  platform::reportToStderr(message);
  platform::exitProgram(0);
}

}  // namespace door
