// The caller's line: the driver's serial port operations.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

extern bool portOpen;

// Opens COM1 to COM4; does nothing when already open or for another number.
void openPort(int portNumber);
// Does nothing when the port is not open.
void closePort();

// Sends every byte of text to the caller, in order; a byte the line cannot
// take within the send budget is dropped. Sends nothing while no port is open.
void sendText(std::string_view text);

}  // namespace door
