// Direct video writes.
#include "driver/term/video.h"

#include "platform/console.h"

#include <cstring>

namespace door {

namespace {
constexpr int rowBytes = platform::screenColumns * 2;
}

std::uint16_t videoOffset(int row, int column) {
  return static_cast<std::uint16_t>((row - 1) * rowBytes + (column - 1) * 2);
}

void saveScreenRect(int left, int top, int right, int bottom, std::uint8_t* buffer) {
  const auto width = static_cast<std::size_t>(right - left + 1) * 2;
  const std::uint8_t* source = platform::videoMemory() + videoOffset(top, left);
  for (int row = top; row <= bottom; ++row, source += rowBytes, buffer += width) std::memcpy(buffer, source, width);
}

void restoreScreenRect(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
  const auto width = static_cast<std::size_t>(right - left + 1) * 2;
  std::uint8_t* target = platform::videoMemory() + videoOffset(top, left);
  for (int row = top; row <= bottom; ++row, target += rowBytes, buffer += width) std::memcpy(target, buffer, width);
}

}  // namespace door
