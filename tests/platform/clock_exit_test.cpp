// The Linux clock, pauses and the exit path: the tick rate against the
// monotonic clock, pauses that never end early, and the endings by signal and
// by runtime error, each in a child process of its own.
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using qrib_test::PtySession;
using qrib_test::SessionOptions;

std::int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The moment the tick count next changes, known to lie between the last look
// that saw the old count and the first that saw the new one.
struct Edge {
  std::int64_t notBeforeNs;
  std::int64_t notAfterNs;
  std::uint16_t count;
};

Edge nextEdge() {
  std::int64_t before = nowNs();
  const std::uint16_t start = platform::tickCount();
  for (;;) {
    poll(nullptr, 0, 1);
    const std::int64_t lookedFrom = nowNs();
    const std::uint16_t count = platform::tickCount();
    const std::int64_t lookedTo = nowNs();
    if (count != start) return {before, lookedTo, count};
    before = lookedFrom;
  }
}

TEST(TickCount, AdvancesAtThePcTimerRate) {
  // Five ticks of 65536 / 1193182 s, 274.6 ms. The measured span is bounded
  // by the looks around both edges, so a slow look widens it, never fails it.
  constexpr int ticks = 5;
  constexpr double tickNs = 65536.0 / 1193182.0 * 1e9;
  const Edge first = nextEdge();
  Edge last = first;
  while (static_cast<std::uint16_t>(last.count - first.count) < ticks) last = nextEdge();
  ASSERT_EQ(static_cast<std::uint16_t>(last.count - first.count), ticks);
  const double shortest = static_cast<double>(last.notBeforeNs - first.notAfterNs);
  const double longest = static_cast<double>(last.notAfterNs - first.notBeforeNs);
  EXPECT_LE(shortest, ticks * tickNs + 1e5);
  EXPECT_GE(longest, ticks * tickNs - 1e5);
}

int secondsOf(const platform::TimeOfDay& time) { return time.hour * 3600 + time.minute * 60 + time.second; }

TEST(TimeOfDay, IsTheLocalTime) {
  const time_t wall = time(nullptr);
  tm local{};
  localtime_r(&wall, &local);
  const int expected = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
  const int difference = (secondsOf(platform::timeOfDay()) - expected + 86400) % 86400;
  EXPECT_TRUE(difference <= 2 || difference >= 86400 - 2) << difference;
}

TEST(TimeOfDay, AWaitForTheNextSecondEndsInIt) {
  // The input wait times itself this way to wake as a once-a-minute check
  // falls due; a clock that still showed the old second on waking would make
  // the check, and the ending it leads to, a whole second late.
  for (int i = 0; i < 5; ++i) {
    const platform::TimeOfDay before = platform::timeOfDay();
    platform::pauseMs(platform::msToNextSecond());
    EXPECT_NE(secondsOf(platform::timeOfDay()), secondsOf(before));
  }
}

extern "C" void ignoreAlarm(int) {}

// A signal every 2 ms while pauses run: poll() returns early each time.
class PauseUnderSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action{};
    action.sa_handler = ignoreAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved_);
    const itimerval every2ms{{0, 2000}, {0, 2000}};
    setitimer(ITIMER_REAL, &every2ms, nullptr);
  }
  void TearDown() override {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved_, nullptr);
  }
  struct sigaction saved_{};
};

TEST_F(PauseUnderSignals, APauseNeverEndsEarly) {
  for (int ms : {0, 1, 7, 30}) {
    const std::int64_t start = nowNs();
    platform::pauseMs(ms);
    EXPECT_GE(nowNs() - start, static_cast<std::int64_t>(ms) * 1000000) << ms << " ms";
  }
}

// ---- endings, in child processes on pipes (headless)

// What the child's exit handler does; set before the fork.
int signalDuringHandler = 0;

void markExit() {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "X", 1);
  if (signalDuringHandler != 0) {
    // A second signal while the handler runs must not run it again.
    kill(getpid(), signalDuringHandler);
    platform::pauseMs(20);
  }
}

int pauseUntilSignalled() {
  char name[] = "qrib";
  char* argv[] = {name, nullptr};
  platform::startProcess(1, argv);
  platform::setExitHandler(markExit);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "ready ", 6);
  platform::pauseMs(20000);
  return 99;  // the pause came back
}

struct SignalCase {
  const char* name;
  int signal;
  int signalDuringHandler;
  int exitCode;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalEnding : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalEnding, EndsThePauseThroughTheExitPath) {
  const SignalCase& c = GetParam();
  signalDuringHandler = c.signalDuringHandler;
  SessionOptions options;
  options.sysopTerminal = false;
  PtySession child(options, pauseUntilSignalled);
  ASSERT_TRUE(child.waitForErrorOutput("ready ", 5000));
  kill(child.pid(), c.signal);
  EXPECT_EQ(child.waitForExit(5000), c.exitCode);
  EXPECT_EQ(child.errorOutput(), "ready X");  // the handler ran once
  EXPECT_EQ(child.output(), "");
}

const SignalCase signalCases[] = {
    {"Sigterm", SIGTERM, 0, 0},
    {"Sighup", SIGHUP, 0, 0},
    {"SigintIsCtrlBreak", SIGINT, 0, 255},
    {"SigtermDuringTheHandler", SIGTERM, SIGTERM, 0},
    {"SigintDuringTheHandlerGivesItsCode", SIGHUP, SIGINT, 255},
};

INSTANTIATE_TEST_SUITE_P(ExitPath, SignalEnding, ::testing::ValuesIn(signalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& row) { return row.param.name; });

int failWithRuntimeError() {
  char name[] = "qrib";
  char* argv[] = {name, nullptr};
  platform::startProcess(1, argv);
  platform::setExitHandler(markExit);
  platform::runtimeError(101);
}

TEST(ExitPath, ARuntimeErrorHeadlessIsReportedOnStandardError) {
  signalDuringHandler = 0;
  SessionOptions options;
  options.sysopTerminal = false;
  PtySession child(options, failWithRuntimeError);
  EXPECT_EQ(child.waitForExit(5000), 101);
  EXPECT_EQ(child.errorOutput(), "XRuntime error 101\n");  // after the handler
  EXPECT_EQ(child.output(), "");
}

}  // namespace
