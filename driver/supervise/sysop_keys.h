// The sysop's extended keys, recognised wherever the door reads the keyboard.
#pragma once

#include <cstdint>

namespace door {

// Acts on the scan code of an extended key from the sysop's keyboard.
void handleSysopKey(std::uint8_t scanCode);

}  // namespace door
