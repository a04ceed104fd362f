// Start-up's part that learns who the caller is and how to reach them: the
// configuration and drop file, the first name, the interrupt-line parameter
// and the choice of the caller's line. Shared by the visit and by --check.
#pragma once

#include <string>

namespace door {

// The interrupt lines a second parameter may name.
inline constexpr int highestIrq = 15;

// readDriverConfig, then firstName, then irqOverride from parameter 2.
void readCallerSetup();

// Parameter 2 as a number (blanks before it skipped; a word is 0): 0 to 15
// goes into irqOverride, anything else is a setup failure. Linux has no
// interrupt lines, but the parameter is checked and kept as DOS doors did.
void takeIrqParameter();

// "local" for a local visit (its DOOR_COMn is never looked at), else the
// backend the visit opens for COMn: "stdio", a device path or "fd:N". An
// unusable setting is a setup failure naming the variable and its value.
std::string chooseCallerLine();

}  // namespace door
