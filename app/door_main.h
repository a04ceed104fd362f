// The graffiti board's visit.
#pragma once

namespace qrib {

// Runs the visit to its end.
void runDoor();

}  // namespace qrib
