// Text: a door writes UTF-8, as string literals are written in its source;
// the driver keeps code page 437, the PC's character set, which is what a
// caller's terminal shows as the door's art. These convert between the two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qrib {

// UTF-8 to code page 437: every character that code page 437 has (ASCII,
// accented letters, box drawing, blocks, the PC's pictures) as its byte,
// others and malformed bytes as '?'.
std::string toCp437(std::string_view utf8);

// Code page 437 to UTF-8; control bytes stay as they are.
std::string toUtf8(std::string_view cp437);

// a to z to capitals; every other byte (code page 437 letters included)
// stays as it is.
std::string upperCase(std::string text);
char upperCase(char byte);

}  // namespace qrib
