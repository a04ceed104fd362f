// Text files: the reading rules and the reader are in text_rules.h;
// here the number rule on its own, for the drop files and the settings.
#pragma once

#include "driver/setup/text_rules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// readTextLine into a string the caller keeps, so that reading line after
// line allocates once.
void readTextLine(TextFile& file, std::size_t limit, std::string& line);
// The same line as a view: of the file's buffer when the whole line and its
// end are in it, else of spill, which it is read into. Valid until the file
// is read again.
std::string_view readTextLineView(TextFile& file, std::size_t limit, std::string& spill);

// The number rule on its own: text (without blanks) to a value; false when
// it is not a number.
bool parseNumber(std::string_view text, std::int32_t& value);

// A whole text taken as one number: leading blanks are skipped and the rest
// must be a number; anything else (trailing blanks, letters, nothing) is 0.
std::int32_t wholeNumber(std::string_view text);

}  // namespace door
