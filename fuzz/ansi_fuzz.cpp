// The local ANSI interpreter fed any byte stream: the cursor stays inside the
// window, nothing outside the window changes, the sequence buffer keeps its
// bound, and the stream in one write ends exactly as it does byte by byte.
#include "driver/setup/caller_record.h"
#include "driver/term/ansi.h"
#include "platform/console.h"
#include "platform/fake.h"
#include "tests/support/door_reset.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_door::resetDoor();
  // The first byte picks the window, so small windows get exercised too.
  const int bottom = size > 0 ? 1 + data[0] % 25 : 23;
  const int right = size > 1 ? 1 + data[1] % 80 : 80;
  platform::setWindow(1, 1, right, bottom);
  std::array<std::uint8_t, platform::screenBytes> outside{};
  std::memcpy(outside.data(), platform::videoMemory(), outside.size());
  for (std::size_t i = 2; i < size; ++i) {
    door::ansiPutChar(data[i]);
    if (platform::cursorColumn() < 1 || platform::cursorColumn() > right || platform::cursorRow() < 1 ||
        platform::cursorRow() > bottom)
      std::abort();
    if (door::ansiSequence().size() > door::maxStringLength) std::abort();
  }
  for (int row = 1; row <= platform::screenRows; ++row)
    for (int column = 1; column <= platform::screenColumns; ++column) {
      if (row <= bottom && column <= right) continue;
      const std::size_t at = static_cast<std::size_t>(((row - 1) * platform::screenColumns + column - 1) * 2);
      if (std::memcmp(outside.data() + at, platform::videoMemory() + at, 2) != 0) std::abort();
    }

  std::array<std::uint8_t, platform::screenBytes> byteByByte{};
  std::memcpy(byteByByte.data(), platform::videoMemory(), byteByByte.size());
  const int column = platform::cursorColumn(), row = platform::cursorRow();
  const std::uint8_t attribute = platform::textAttribute();
  const std::string pending = door::ansiSequence();
  testing_door::resetDoor();
  platform::setWindow(1, 1, right, bottom);
  if (size > 2) door::ansiPutText(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  if (std::memcmp(byteByByte.data(), platform::videoMemory(), byteByByte.size()) != 0 ||
      column != platform::cursorColumn() || row != platform::cursorRow() || attribute != platform::textAttribute() ||
      pending != door::ansiSequence())
    std::abort();
  return 0;
}
