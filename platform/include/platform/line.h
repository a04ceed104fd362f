// The caller's line behind COM1 to COM4.
#pragma once

#include <string_view>

namespace platform {

// Opens the line behind COMn (1 to 4); false when there is none to open.
bool lineOpen(int portNumber);
void lineClose();

// Sends the bytes to the caller in order.
void lineSend(std::string_view bytes);

}  // namespace platform
