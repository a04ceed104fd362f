// The caller's time running out while the door waits for a key, on the real
// clock: the ending comes in the second the time runs out, not a second late.
#include "driver/setup/caller_record.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/reset_driver.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/input.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr std::int64_t endingPauseMs = 1000;

std::int64_t nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void report(const char* what, std::int64_t ms) {
  const std::string line = std::string(what) + " " + std::to_string(ms) + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void reportExit() { report("ended", nowMs()); }

// A door started 58 whole seconds ago with one minute left: its time runs
// out as the clock reaches the second after next.
int waitOutTheTime() {
  char name[] = "qrib";
  char* argv[] = {name, nullptr};
  platform::startProcess(1, argv);
  platform::setExitHandler(reportExit);
  // The driver as a program starts it, with the visit's supervision
  // registered: the key wait counts the caller's time through it.
  door::resetDriver();
  door::installSupervision();
  door::CallerRecord arranged;
  arranged.minutesLeft = 1;
  door::useCallerRecord(arranged);
  const platform::TimeOfDay now = platform::timeOfDay();
  const std::int64_t due = nowMs() + 2000 - now.millisecond;
  const int start = (now.hour * 3600 + now.minute * 60 + now.second - 58 + 86400) % 86400;
  door::superviseState().doorStartTime = {static_cast<std::uint16_t>(start / 3600),
                                          static_cast<std::uint16_t>(start / 60 % 60),
                                          static_cast<std::uint16_t>(start % 60)};
  report("due", due);
  door::getKey();
  return 99;  // a key came
}

std::int64_t reported(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what + " ");
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + what.size() + 1));
}

TEST(TimeLimit, EndsTheWaitInTheSecondTheTimeRunsOut) {
  SessionOptions options;
  options.sysopTerminal = false;
  options.stderrToPipe = true;
  PtySession child(options, waitOutTheTime);
  EXPECT_EQ(child.waitForExit(10000), 0);
  const std::int64_t due = reported(child.errorOutput(), "due");
  const std::int64_t ended = reported(child.errorOutput(), "ended");
  ASSERT_GT(due, 0) << child.errorOutput();
  ASSERT_GT(ended, 0) << child.errorOutput();
  // The message, then the pause, then the exit path. A wait that woke on
  // one clock and read the seconds from another came a whole second late.
  const std::int64_t late = ended - endingPauseMs - due;
  EXPECT_GE(late, -5);
  EXPECT_LT(late, 500);
}

}  // namespace
