// The one blocking wait of the driver's input loops.
#pragma once

namespace platform {

// Blocks until a sysop key or a byte from the caller may be waiting, a signal
// asks the door to end, or ms milliseconds have passed; whichever is first.
// May return early without cause; callers test their sources again. The
// screen is brought up to date before blocking.
void waitForInput(int ms);

// Wakes a waitForInput that is blocked in another thread (the line's receive
// side calls this after storing a byte). Safe from any thread.
void wakeInput();

}  // namespace platform
