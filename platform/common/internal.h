// Pieces shared by the Linux and the fake platform; not for the driver.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Records the cursor shape in the cell screen's state.
void storeCursorShape(std::uint16_t shape);

// The text of a runtime error report, without line end.
std::string runtimeErrorText(int dosErrorNumber);

}  // namespace platform
