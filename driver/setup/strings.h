// Small string rules of the setup.
#pragma once

#include <cstdint>
#include <string>

namespace door {

// a to z to capitals; every other byte (code page 437 letters included)
// stays as it is.
std::string upperCase(std::string text);
// The same rule for one byte, such as a key.
std::uint8_t upperCase(std::uint8_t byte);

// Removes blanks (32 only) from both ends; tabs and zero bytes stay.
void trimBlanks(std::string& text);

}  // namespace door
