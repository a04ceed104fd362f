// The driver's state back to what it is when the program starts.
#pragma once

namespace door {

// Every layer's state as at program start: the caller record, the settings
// and the command line, the line and its charset, the terminal's
// interpreter and input, the status line, chat, the caller's time, the
// visit log, and supervision's hooks installed. A program never needs it
// (it starts once); an in-process test or a fuzz target, which runs many
// visits in one process, calls it before each. The platform keeps its own
// state.
void resetDriver();

}  // namespace door
