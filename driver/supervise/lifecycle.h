// Driver start-up and shutdown.
#pragma once

#include <string>

namespace door {

// Prepares the visit before the application runs: the visit's supervision
// registered with the driver (install_hooks.h), multitasker, exit handler,
// video segment, configuration and drop file, first name, interrupt line,
// the caller's line, start time, the local screen and the status line.
void driverStartup();

// Start-up up to and including the choice of the caller's line, with the
// supervision registered already (a setup failure when none is): multitasker,
// exit handler, video segment, configuration and drop file, first name and
// interrupt line. Returns the line as chooseCallerLine names it. Nothing is
// opened, drawn or written; --check stops here.
std::string driverSetup();

// The exit handler: resets the colour, closes the line and clears the status
// rows. Installed by driverStartup; runs exactly once on every ending.
void driverExit();

}  // namespace door
