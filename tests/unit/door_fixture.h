// A fresh door for every test: fake platform reset, driver state at its
// program-start values.
#pragma once

#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/multitasker.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/ansi.h"
#include "driver/term/video.h"
#include "platform/console.h"
#include "platform/fake.h"
#include "tests/support/door_reset.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_door {


// The characters of a screen row (absolute, 1-based), 80 of them.
inline std::string screenRow(int row) {
  std::string text;
  const std::uint8_t* cells = platform::videoMemory() + (row - 1) * 160;
  for (int column = 0; column < 80; ++column) text += static_cast<char>(cells[column * 2]);
  return text;
}

inline std::uint8_t attributeAt(int column, int row) {
  return platform::videoMemory()[(row - 1) * 160 + (column - 1) * 2 + 1];
}

// A remote visit whose line is open, so tests can read what the caller gets.
// The visit's time counts from now unless the test started it already: the
// waits end a visit whose time is up, and the fake clock starts at noon.
inline void makeRemote(std::int32_t rate = 2400, bool ansi = true) {
  const door::DoorStartTime& start = door::superviseState().doorStartTime;
  if (start.hour == 0 && start.minute == 0 && start.second == 0) door::noteDoorStartTime();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.comPort = 1;
    caller.baudRate = rate;
    caller.ansiEnabled = ansi;
  });
  door::openPort(1);
}

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetDoor();
    // The output window the door writes in, as start-up leaves it.
    platform::setWindow(1, 1, 80, 23);
  }
};

}  // namespace testing_door
