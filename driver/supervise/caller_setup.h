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
// line the visit opens: "stdio", a device path, "fd:N", "tcp:HOST:PORT" or
// "unix:PATH". The line setting wins, then $DOOR_COMn, then the drop file's
// handle when it is an open socket or terminal, else stdio. An unusable
// setting is a setup failure naming it and its value. Whether the line
// carries telnet is chosen with it (the telnet setting, else on only for a
// socket handed over with comm type 2).
std::string chooseCallerLine();
bool callerLineTelnet();

}  // namespace door
