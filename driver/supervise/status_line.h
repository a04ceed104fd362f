// The sysop's status line on screen rows 24 and 25: an information page
// about the caller, or a help page of the sysop keys. Local only.
#pragma once

#include <cstdint>

namespace door {

void drawStatusLine(bool clearFirst);
void hideCursor();
void restoreCursor();

}  // namespace door
