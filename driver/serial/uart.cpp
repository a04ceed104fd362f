#include "driver/serial/uart.h"

#include "platform/line.h"

namespace door {

bool portOpen = false;

void openPort(int portNumber) {
  if (portOpen || portNumber < 1 || portNumber > 4) return;
  portOpen = platform::lineOpen(portNumber);
}

void closePort() {
  if (!portOpen) return;
  portOpen = false;
  platform::lineClose();
}

void sendText(std::string_view text) {
  if (portOpen) platform::lineSend(text);
}

}  // namespace door
