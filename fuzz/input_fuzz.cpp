// Key and line input fed a caller's byte stream: lines never pass their
// limit nor hold a control byte, the ring hands every byte over, and the visit ends through the exit
// path once the caller falls silent.
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/ansi.h"
#include "driver/term/input.h"
#include "platform/console.h"
#include "platform/fake.h"
#include "tests/support/door_reset.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_door::resetDoor();
  platform::setWindow(1, 1, 80, 23);
  door::noteDoorStartTime();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.comPort = 1;
    caller.baudRate = 2400;
    caller.ansiEnabled = size > 0 ? data[0] & 1 : 1;
  });
  door::openPort(1);
  // The first byte picks the line length, 0 (the default) to 255.
  const int maxLength = size > 1 ? data[1] : 79;
  const std::size_t limit = maxLength == 0 ? 80 : static_cast<std::size_t>(maxLength);
  platform::fake::callerSends(std::string(reinterpret_cast<const char*>(data), size));
  try {
    for (;;) {
      std::string line;
      door::readLine(line, maxLength);
      if (line.size() > limit) std::abort();
      for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
  } catch (const platform::fake::ProgramExit& ending) {
    if (ending.code != 0) std::abort();
  }
  if (platform::fake::callerBytesHeldBack() != 0) std::abort();
  door::closePort();
  return 0;
}
