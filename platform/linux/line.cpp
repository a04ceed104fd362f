// The caller's line: no backend yet, so no port ever opens.
#include "platform/line.h"

namespace platform {

bool lineOpen(int) { return false; }
void lineClose() {}
void lineSend(std::string_view) {}
bool lineCarrier() { return false; }
void setLineReceiver(LineReceiver) {}

}  // namespace platform
