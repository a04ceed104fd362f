// Pieces shared by the Linux and the fake platform; not for the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Records the cursor shape in the cell screen's state.
void storeCursorShape(std::uint16_t shape);

// The text of a runtime error report, without line end.
std::string runtimeErrorText(int dosErrorNumber);

// What a runtime error failed at, without "qrib: " or line end: the
// operation, the file and the reason ("writing Qrib.dat: No space left on
// device").
std::string runtimeErrorContext(int dosErrorNumber, std::string_view operation, std::string_view fileName);

}  // namespace platform
