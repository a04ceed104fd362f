// The sysop's keyboard: none yet.
#include "platform/keyboard.h"

#include "linux.h"

namespace platform {

bool keyPressed() { return false; }
std::uint8_t readKey() { return 0; }

namespace linux_ {
int keyboardFd() { return -1; }
int keyboardTimeoutMs() { return -1; }
void keyboardReadable() {}
void keyboardTimedOut() {}
}  // namespace linux_

}  // namespace platform
