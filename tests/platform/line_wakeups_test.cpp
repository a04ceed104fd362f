// What a key costs the door while it waits for the caller: the wait that
// takes the key is the only thread it wakes. The line's receive thread
// sleeps through keys typed apart (each one ending the door's wait) and
// through the echo that follows each.
#include "platform/line.h"
#include "platform/wait.h"
#include "tests/platform/line_peer.h"

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>
#include <string>

namespace {

using namespace line_peer;

constexpr int keys = 20;
// Longer than the main line may stay away from its waits before the
// receive thread takes over: a timer the key set would have run out.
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

// How often the thread has gone to sleep so far.
long sleepsOf(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

TEST(LineWakeUps, AKeyTypedWhileTheDoorWaitsWakesNoOtherThread) {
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
  std::string receiver;
  for (const std::string& id : threads())
    if (before.count(id) == 0) receiver = id;
  ASSERT_FALSE(receiver.empty());

  // A first key settles who watches the line.
  ASSERT_EQ(write(callerSide, "k", 1), 1);
  ASSERT_TRUE(eventually([] { return receivedSoFar().size() == 1; }));
  platform::waitForInput(typingGapMs * 2);

  const long sleepsBefore = sleepsOf(receiver);
  for (int i = 0; i < keys; ++i) {
    // The caller types while the door waits in another thread of its own:
    // the door's input wait is what takes each key.
    const std::size_t want = receivedSoFar().size() + 1;
    std::thread caller([&] {
      poll(nullptr, 0, typingGapMs);
      [[maybe_unused]] const ssize_t w = write(callerSide, "k", 1);
    });
    ASSERT_TRUE(eventually([&] { return receivedSoFar().size() == want; }));
    send("k");  // the echo
    flush();
    caller.join();
    ASSERT_EQ(readPeer(callerSide, 1), "k");
  }
  const long sleepsAfter = sleepsOf(receiver);
  platform::lineClose();
  unsetenv("DOOR_COM1");
  close(callerSide);
  close(doorSide);
  // A wake-up or two of the machine's own doing is no fault; one a key is.
  EXPECT_LE(sleepsAfter - sleepsBefore, keys / 4) << "the receive thread woke for the keys";
}

}  // namespace
