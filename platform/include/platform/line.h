// The caller's line behind COM1 to COM4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Called for the bytes the line delivers, on the line's receive side (a
// thread of its own on Linux). It plays the serial interrupt.
using LineReceiver = void (*)(const std::uint8_t* bytes, std::size_t count);
void setLineReceiver(LineReceiver receiver);

// Opens the line behind COMn (1 to 4); false when there is none to open.
bool lineOpen(int portNumber);
void lineClose();

// Sends the bytes to the caller in order.
void lineSend(std::string_view bytes);

// The caller is still connected.
bool lineCarrier();

}  // namespace platform
