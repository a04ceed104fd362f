// The sysop's shell, and repainting a saved screen for the caller.
#pragma once

#include "driver/term/video.h"

namespace door {

// Leaves the door for a command interpreter on the sysop's terminal and
// comes back with both screens as they were.
void runDosShell();

// Writes rows 1 to 23 of a saved screen through the dual output (row 23
// without its last two cells, so neither screen scrolls).
void repaintFromSaved(const ScreenImage& image);

}  // namespace door
