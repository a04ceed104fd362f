// The sysop's view of the cell screen. The presenter mirrors the cells onto
// the sysop's terminal when there is one; headless, nothing is shown but the
// cells are still kept.
#pragma once

#include <string>

namespace platform {

// Starts showing the screen on the sysop's terminal when standard input and
// output are both terminals and forceHeadless() was not called; otherwise the
// door stays headless. Until it is called nothing is shown and no key comes.
void startPresenter();

// The caller's line is standard input and output: never draw there.
void forceHeadless();

// Brings the sysop's terminal up to date with the cells and the cursor.
// Called before every wait and pause, never per byte.
void presentScreen();

// True when a sysop's terminal shows the screen and gives keys.
bool hasSysopTerminal();

// When standard input and output are terminals but the screen could not
// start, the terminal type's fault: "TERM is not set", "TERM \"dumb\" cannot
// place the cursor" or "TERM \"x\" is unknown to terminfo"; empty otherwise.
const std::string& sysopTerminalTypeProblem();

// Hands the sysop's terminal back to ordinary line mode (for a shell) and
// takes it again; while suspended nothing is drawn.
void suspendPresenter();
void resumePresenter();

// Rings the bell on the sysop's terminal.
void ringBell();

}  // namespace platform
