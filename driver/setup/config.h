// The driver configuration file and the command line.
#pragma once

namespace door {

// Reads the configuration file named by parameter 1, then either the drop
// file of its BBS type or, with "/L" as parameter 2, a name typed at the
// sysop's terminal. Returns only with the caller record filled; every
// failure ends the program with its message.
// Settings lines may follow the fifth line; the command line's settings are
// applied over them.
void readDriverConfig();

// Parameter 2 is "/L" (any letter case).
bool localLogonRequested();

}  // namespace door
