// The driver's state back to what it is when the program starts.
#pragma once

namespace door {

// Every part of the driver's state as at program start (driver_state.h): the
// caller record, the settings and the command line, the line and its
// charset, the terminal's interpreter and input, the status line, chat, the
// caller's time, the visit log, and no supervision registered. A program
// never needs it (it starts once); an in-process test or a fuzz target,
// which runs many visits in one process, calls it before each. The platform
// keeps its own state, but forgets where the driver sent its reports.
void resetDriver();

}  // namespace door
