// What a key costs the door while it waits for the caller: the line starts
// no thread of its own, and a key typed apart from the next wakes the one
// waiting thread once, echo included.
#include "platform/line.h"
#include "platform/wait.h"
#include "tests/platform/line_peer.h"

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <string>

namespace {

using namespace line_peer;

constexpr std::size_t keys = 20;
constexpr int typingGapMs = 12;

std::set<std::string> threads() {
  std::set<std::string> ids;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return ids;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ids.insert(entry->d_name);
  closedir(dir);
  return ids;
}

// How often this thread has gone to sleep so far.
long sleepsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

TEST(LineWakeUps, AKeyTypedWhileTheDoorWaitsWakesTheWaitOnceAndNoOtherThread) {
  forgetReceived();
  platform::setLineReceiver(takeAll);
  platform::setLineFlowGate(nullptr);
  int callerSide = -1, doorSide = -1;
  char name[256];
  ASSERT_EQ(openpty(&callerSide, &doorSide, name, nullptr, nullptr), 0);
  setenv("DOOR_COM1", name, 1);
  const std::set<std::string> before = threads();
  std::string error;
  ASSERT_TRUE(platform::lineOpen(1, error)) << error;
  EXPECT_EQ(threads(), before);

  // The caller types keys apart while the door waits for each and echoes it.
  std::thread caller([&] {
    for (std::size_t i = 0; i < keys; ++i) {
      poll(nullptr, 0, typingGapMs);
      [[maybe_unused]] const ssize_t w = write(callerSide, "k", 1);
    }
  });
  const long sleepsBefore = sleepsOfThisThread();
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (std::size_t want = 1; want <= keys && Clock::now() < deadline; ++want) {
    while (receivedSoFar().size() < want && Clock::now() < deadline) platform::waitForInput(1000);
    send("k");  // the echo
    flush();
  }
  const long sleepsAfter = sleepsOfThisThread();
  caller.join();
  EXPECT_EQ(receivedSoFar(), std::string(keys, 'k'));
  EXPECT_EQ(readPeer(callerSide, keys), std::string(keys, 'k'));
  platform::lineClose();
  unsetenv("DOOR_COM1");
  close(callerSide);
  close(doorSide);
  // One sleep a key; a wake-up or two of the machine's own doing is no fault.
  EXPECT_LE(sleepsAfter - sleepsBefore, keys + keys / 4);
}

}  // namespace
