// The caller's line under a caller who holds it: XOFF and then silence, a
// flood that fills the receive ring before an XOFF and a hang-up, signals and
// the sysop's keys while the door's output is held back, and a door started
// with its standard descriptors closed. Each visit still ends, and soon. And
// a caller who holds the output and then types keeps the key, and the sysop's
// chat asked for while the output is held comes once it moves again.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using qrib_test::DoorSysCaller;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string report = "\x1b[1;1R";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string xoff = "\x13";
const std::string xon = "\x11";
const std::string f9 = "\x1b[20~", f10 = "\x1b[21~";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A board whose listing is longer than the door gathers before it sends.
void writeLongBoard(const NodeDirectory& node) {
  std::string board;
  for (int n = 1; n <= 40; ++n) {
    for (int line = 1; line <= 5; ++line) board += "entry " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
    board += "Author " + std::to_string(n) + "\r\n";
  }
  node.write("Qrib.dat", board);
}

// Waits until the door has read everything sent on its device line: the
// line's input queue is empty.
bool lineInputTaken(PtySession& door, int ms) {
  const int line = open(door.linePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  bool taken = false;
  while (!taken && Clock::now() < deadline) {
    int queued = 0;
    taken = ioctl(line, FIONREAD, &queued) == 0 && queued == 0;
    if (!taken) door.pump(20);
  }
  close(line);
  return taken;
}

// The caller's side of the line: the device's other end, or the terminal the
// door has as standard input and output.
struct Caller {
  PtySession& door;
  bool stdio;
  void send(const std::string& bytes) {
    if (stdio)
      door.send(bytes);
    else
      door.sendToLine(bytes);
  }
  bool waitFor(const std::string& bytes, int ms = stepMs) {
    return stdio ? door.waitForOutput(bytes, ms) : door.waitForLine(bytes, ms);
  }
};

struct Silence {
  const char* name;
  bool stdio;
  bool duringTheListing;  // XOFF while the door sends, not at the prompt
};

void PrintTo(const Silence& row, std::ostream* os) { *os << row.name; }

class XoffThenSilence : public ::testing::TestWithParam<Silence> {};

TEST_P(XoffThenSilence, WithAMinuteLeftTheTimeLimitStillEndsTheVisit) {
  NodeDirectory node({.minutes = "1"});
  if (GetParam().duringTheListing) writeLongBoard(node);
  PtySession door(GetParam().stdio ? node.overStdio() : node.overDevice());
  Caller caller{door, GetParam().stdio};
  ASSERT_TRUE(caller.waitFor(probe));
  caller.send(report);
  ASSERT_TRUE(caller.waitFor(GetParam().duringTheListing ? node.read("title.ans").substr(0, 40) : addPrompt));
  caller.send(xoff);  // and nothing more, ever
  const auto held = Clock::now();
  EXPECT_EQ(door.waitForExit(120000), 0);
  // The minute runs out at most a minute after the prompt; closing drops
  // what the XOFF still holds within a few seconds.
  EXPECT_LT(secondsSince(held), 90.0);
  if (!GetParam().stdio) {
    EXPECT_NE(door.output().find("Sorry, your time has expired!"), std::string::npos);
  }
  if (GetParam().duringTheListing) {
    EXPECT_EQ(door.lineOutput().find(addPrompt), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, XoffThenSilence,
                         ::testing::Values(Silence{"AtThePromptOverADevice", false, false},
                                           Silence{"AtThePromptOverStandardInputAndOutput", true, false},
                                           Silence{"DuringTheListingOverADevice", false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

struct Flood {
  const char* name;
  std::string bytes;  // the caller types this, then hangs up
  // Typed once the door has read the bytes before (and holds back what its
  // ring has no room for): the door reads on while it holds bytes back.
  std::string later;
  bool held = true;  // the newest byte is an XOFF: the door is held at the hang-up
};

void PrintTo(const Flood& row, std::ostream* os) { *os << row.name; }

class FullRingThenHangUp : public ::testing::TestWithParam<Flood> {};

TEST_P(FullRingThenHangUp, EndsTheDoorWithinSeconds) {
  NodeDirectory node;
  writeLongBoard(node);
  const std::string board = node.read("Qrib.dat");
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine(report);
  // The title is out: the door pauses, then lists the board.
  ASSERT_TRUE(door.waitForLine(node.read("title.ans").substr(0, 40), stepMs));
  door.sendToLine(GetParam().bytes);
  // Hung up only once the door's receive side has taken the flood in (a
  // hang-up throws away what the line still holds).
  ASSERT_TRUE(lineInputTaken(door, stepMs));
  if (!GetParam().later.empty()) {
    door.sendToLine(GetParam().later);
    ASSERT_TRUE(lineInputTaken(door, stepMs));
  }
  if (GetParam().held) {
    // Still in the listing, its output held: the door took the XOFF.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(door.pid()), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, 0) << "the door ended before the hang-up";
    EXPECT_EQ(door.lineOutput().find(addPrompt), std::string::npos);
  }
  door.hangUpLine();
  const auto hungUp = Clock::now();
  EXPECT_EQ(door.waitForExit(60000), 0);
  EXPECT_LT(secondsSince(hungUp), 20.0);
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, FullRingThenHangUp,
    ::testing::Values(Flood{"XoffLast", std::string(1100, 'z') + "\x13", "", true},
                      // The ring fills just before the XOFF; what follows it is held back.
                      Flood{"BytesHeldBackAfterTheXoff", std::string(1023, 'z') + "\x13" + std::string(100, 'z'), "", false},
                      // Held by the XOFF with bytes held back, the door takes no key, and
                      // must still read what comes next.
                      Flood{"MoreWhileBytesAreHeldBack", std::string(1100, 'z') + "\x13", "\x13"}),
    [](const auto& row) { return std::string(row.param.name); });

struct Ending {
  const char* name;
  int signal;  // 0: the sysop's F9 instead
};

void PrintTo(const Ending& row, std::ostream* os) { *os << row.name; }

// The caller answers the probe and holds the listing with XOFF as it
// begins: the sysop sees the listing that the caller's XOFF holds back.
void holdTheListing(const NodeDirectory& node, PtySession& door) {
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine(report);
  ASSERT_TRUE(door.waitForLine(node.read("title.ans").substr(0, 40), stepMs));
  door.sendToLine(xoff);
  ASSERT_TRUE(door.waitForText("Author ", stepMs));
  EXPECT_EQ(door.lineOutput().find("Author "), std::string::npos);
}

class WhileXoffHoldsTheOutput : public ::testing::TestWithParam<Ending> {};

TEST_P(WhileXoffHoldsTheOutput, TheDoorStillEndsAtOnce) {
  NodeDirectory node;
  writeLongBoard(node);
  PtySession door(node.overDevice());
  holdTheListing(node, door);
  if (HasFatalFailure()) return;
  const auto asked = Clock::now();
  if (GetParam().signal != 0)
    kill(door.pid(), GetParam().signal);
  else
    door.send(f9);
  EXPECT_EQ(door.waitForExit(30000), 0);
  EXPECT_LT(secondsSince(asked), 15.0);
}

INSTANTIATE_TEST_SUITE_P(Endings, WhileXoffHoldsTheOutput,
                         ::testing::Values(Ending{"Sigterm", SIGTERM}, Ending{"Sighup", SIGHUP}, Ending{"SysopsF9", 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// The sysop's F10 while the caller's XOFF holds the listing: the chat
// starts once the line takes the held output again (it writes to the
// caller and waits for keys, which the held line would stall), and after
// it the listing goes on from where it was, every entry in order.
TEST(WhileXoffHoldsTheListing, TheSysopsChatStartsOnceTheOutputMovesAndTheListingGoesOnWhole) {
  NodeDirectory node;
  writeLongBoard(node);
  PtySession door(node.overDevice());
  holdTheListing(node, door);
  if (HasFatalFailure()) return;
  door.send(f10);
  const auto asked = Clock::now();
  while (secondsSince(asked) < 2.0) door.pump(100);
  EXPECT_EQ(door.screen().text().find("Chat Mode"), std::string::npos) << "the chat started inside the held send";
  door.sendToLine(xon);
  ASSERT_TRUE(door.waitForText(11, "[ Chat Mode ]", stepMs));
  door.send("hi there");
  ASSERT_TRUE(door.waitForLine("hi there", stepMs));
  door.send("\x1b");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  const std::string out = door.lineOutput();
  std::size_t at = 0;
  for (int n = 1; n <= 40; ++n) {
    const std::string author = "Author " + std::to_string(n) + "\x1b";
    const std::size_t found = out.find(author, at);
    ASSERT_NE(found, std::string::npos) << author;  // (the chat's end paints the screen back)
    at = found;
  }
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

TEST(XoffAtThePrompt, TheFirstSigtermEndsTheDoor) {
  NodeDirectory node;
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine(report);
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  door.sendToLine(xoff);
  ASSERT_TRUE(door.waitForText(addPrompt.substr(0, 20), stepMs));
  const auto asked = Clock::now();
  kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.waitForExit(30000), 0);  // the colour reset of the exit is dropped, not waited for
  EXPECT_LT(secondsSince(asked), 15.0);
}

struct ClosedAtStart {
  const char* name;
  const char* redirections;  // for the shell that starts the door
};

void PrintTo(const ClosedAtStart& row, std::ostream* os) { *os << row.name; }

class StandardDescriptors : public ::testing::TestWithParam<ClosedAtStart> {};

TEST_P(StandardDescriptors, ClosedAtStartTheLineIsDevNullNeverTheDoorsOwnPipe) {
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  SessionOptions options = node.overStdio();
  options.sysopTerminal = false;
  // The caller's line is stdio; with standard input closed it is /dev/null,
  // which reads as a hang-up at once, not a pipe of the door's that never
  // brings a byte (nor one that brings the door's own output back).
  options.launcher = {"/bin/sh", "-c", std::string("exec \"$@\" ") + GetParam().redirections, "sh"};
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(door.output().find(addPrompt), std::string::npos);
  EXPECT_EQ(node.read("Qrib.dat"), board);
  EXPECT_EQ(door.errorOutput(), "");
  // With standard output closed too the caller's screen reaches no one
  // here: the visit log tells that the line ended at once, and that no
  // visit went on over a line that reads the door's own output back.
  const std::string log = node.read("Qrib.log");
  EXPECT_NE(log.find("visit ended: carrier loss during ANSI detection"), std::string::npos) << log;
  EXPECT_EQ(log.find("the caller did not add"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardDescriptors,
                         ::testing::Values(ClosedAtStart{"Input", "<&-"}, ClosedAtStart{"InputAndOutput", "<&- >&-"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

// A caller who holds the title with XOFF, stays silent past the pause after
// it, and then types: the key lifts the XOFF and is the answer to the prompt.
class XoffThenAKey : public ::testing::TestWithParam<Silence> {};

TEST_P(XoffThenAKey, TheKeyResumesTheOutputAndAnswersThePrompt) {
  NodeDirectory node;
  PtySession door(GetParam().stdio ? node.overStdio() : node.overDevice());
  Caller caller{door, GetParam().stdio};
  ASSERT_TRUE(caller.waitFor(probe));
  caller.send(report);
  ASSERT_TRUE(caller.waitFor(node.read("title.ans").substr(0, 40)));
  caller.send(xoff);
  // Silence for longer than the title's pause: the door has gone on to the
  // listing and waits for the line to take it.
  const auto held = Clock::now();
  while (secondsSince(held) < 3.0) door.pump(100);
  caller.send("A");
  ASSERT_TRUE(caller.waitFor(addPrompt));
  // Any key but Y declines: the door says goodbye and ends.
  EXPECT_TRUE(caller.waitFor("The Qrib 5.3", 10000));
  EXPECT_EQ(door.waitForExit(10000), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, XoffThenAKey,
                         ::testing::Values(Silence{"OverADevice", false, false},
                                           Silence{"OverStandardInputAndOutput", true, false}),
                         [](const auto& row) { return std::string(row.param.name); });
