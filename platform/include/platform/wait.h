// The one blocking wait of the driver's input loops.
#pragma once

namespace platform {

// Blocks until a sysop key or a byte from the caller may be waiting, a signal
// asks the door to end, or ms milliseconds have passed; whichever is first.
// May return early without cause; callers test their sources again. What
// was sent to the caller goes out first as far as the line takes it at once
// (the driver sends the rest before it waits, through lineWaitToSend with
// its checks, since nothing here runs them). The sysop's screen is brought up to
// date once no more input follows at once (a short hold, so keys in quick
// succession are echoed first and drawn together, bounded so a stream of
// input never holds it back for long), and always before a wait that ends
// for lack of input returns.
void waitForInput(int ms);

// Wakes a waitForInput that is blocked, or makes the next one return at once
// (the line's receive side calls this after storing a byte). Safe from any
// thread.
void wakeInput();

}  // namespace platform
