// The real qrib binary on a machine that works against it: a descriptor table
// all but full, a line that names nothing the door was handed, or names
// something that cannot carry a caller (/dev/null, /dev/zero, a FIFO, a
// regular file). Each is a setup failure that names the line, or a visit
// that ends; never a door left running or reading its own output.
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::Finished;
using qrib_test::LaunchedDoor;
using qrib_test::LaunchOptions;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string answer = "\x1b[1;1R";
const std::string addPrompt = "Do you wish to add to the Qrib? ";

// With at most this many descriptors, the door either refuses to start,
// saying why, or runs a visit that the caller's hang-up ends.
class FewDescriptors : public ::testing::TestWithParam<int> {};

TEST_P(FewDescriptors, TheDoorSaysWhyOrRunsAVisitAndAlwaysEnds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, so the limits mean another thing there";
#endif
  NodeDirectory node;
  SessionOptions options = node.overDevice();
  options.sysopTerminal = false;  // standard error on a pipe of its own
  options.launcher = {"/bin/sh", "-c", "ulimit -n " + std::to_string(GetParam()) + " && exec \"$@\"", "sh"};
  PtySession door(options);
  const auto ended = [&] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(door.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  };
  const bool visit = door.waitUntil([&] { return ended() || door.lineOutput().find(probe) != std::string::npos; }, stepMs);
  ASSERT_TRUE(visit) << "neither a visit nor an ending: " << door.errorOutput();
  if (!ended()) {
    door.sendToLine(answer);
    door.waitUntil([&] { return ended() || door.lineOutput().find(addPrompt) != std::string::npos; }, stepMs);
    door.hangUpLine();
  }
  const int code = door.waitForExit(stepMs);
  ASSERT_NE(code, PtySession::timedOut) << "the door outlived the hang-up: " << door.errorOutput();
  if (door.lineOutput().find(addPrompt) == std::string::npos) {
    // No visit: standard error says what was missing (the door, or the
    // loader when not even the door's libraries could be opened).
    EXPECT_TRUE(door.errorOutput().find("open files") != std::string::npos ||
                door.errorOutput().find("Error 24") != std::string::npos)
        << "exit " << code << ": " << door.errorOutput();
  } else {
    EXPECT_EQ(code, 0) << door.errorOutput();
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, FewDescriptors, ::testing::Range(4, 17),
                         [](const auto& row) { return "Open" + std::to_string(row.param); });

// A line the door must refuse: how it is named, and what is there.
struct Refused {
  const char* name;
  std::string line;      // the line setting; "@" stands for the node directory
  std::string variable;  // DOOR_COM1 instead, when set
  std::string named;     // what the message names
  int inherit = -1;      // a descriptor the door is handed: 0 /dev/null, 1 a FIFO, 2 a regular file
};

void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

std::string inNode(const std::string& text, const NodeDirectory& node) {
  std::string out = text;
  for (std::size_t at = out.find('@'); at != std::string::npos; at = out.find('@'))
    out.replace(at, 1, node.path().string());
  return out;
}

class LineThatCarriesNoCaller : public ::testing::TestWithParam<Refused> {};

TEST_P(LineThatCarriesNoCaller, IsASetupFailureNamingIt) {
  NodeDirectory node;
  ASSERT_EQ(mkfifo(node.file("fifo").c_str(), 0600), 0);
  node.write("plain", "a regular file\r\n");
  LaunchOptions options;
  options.directory = node.path();
  const Refused& row = GetParam();
  // Whatever the test itself inherited stays away from the door: only what
  // a row hands over is open above standard error.
  options.program = "/bin/sh";
  options.arguments = {"-c", "exec 3>&- 4>&- 6>&- 7>&-; exec \"$0\" \"$@\"", qrib_test::qribBinary(), node.config()};
  if (!row.line.empty()) options.arguments.insert(options.arguments.end() - 1, {"--line", inNode(row.line, node)});
  if (row.inherit < 0) options.arguments[1] = "exec 3>&- 4>&- 5>&- 6>&- 7>&-; exec \"$0\" \"$@\"";
  if (!row.variable.empty()) options.environment = {{"DOOR_COM1", inNode(row.variable, node)}};
  int handed = -1;
  if (row.inherit >= 0) {
    const std::string paths[] = {"/dev/null", node.file("fifo").string(), node.file("plain").string()};
    handed = open(paths[row.inherit].c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(handed, 0);
    options.inherited = {{handed, 5}};
  }
  const std::string board = node.read("Qrib.dat");
  const Finished run = qrib_test::runToEnd(options, stepMs);
  if (handed >= 0) close(handed);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Unable to open the line of COM1 (" + inNode(row.named, node)), std::string::npos) << run.err;
  // Nothing reached the sysop as a visit, nothing was read back as keys.
  EXPECT_EQ(run.out.find(addPrompt), std::string::npos);
  EXPECT_EQ(node.read("Qrib.dat"), board);
  if (row.inherit == 2) {
    EXPECT_EQ(node.read("plain"), "a regular file\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineThatCarriesNoCaller,
    ::testing::Values(
        // Nothing open there: not the door's own signal pipe either.
        Refused{"NothingAtDescriptor3", "fd:3", "", "fd:3 is not an open descriptor"},
        Refused{"NothingAtDescriptor4", "fd:4", "", "fd:4 is not an open descriptor"},
        Refused{"NothingAtDescriptor4InDoorCom", "", "fd:4", "fd:4 is not an open descriptor"},
        Refused{"DevNull", "/dev/null", "", "/dev/null is not a terminal"},
        Refused{"DevZero", "/dev/zero", "", "/dev/zero is not a terminal"},
        Refused{"DevZeroInDoorCom", "", "/dev/zero", "/dev/zero is not a terminal"},
        Refused{"Fifo", "@/fifo", "", "@/fifo is not a terminal"},
        Refused{"FifoInDoorCom", "", "@/fifo", "@/fifo is not a terminal"},
        Refused{"RegularFile", "@/plain", "", "@/plain is not a terminal"},
        Refused{"DevNullHandedOver", "fd:5", "", "fd:5 is not a terminal or a stream socket", 0},
        Refused{"FifoHandedOver", "fd:5", "", "fd:5 is not a terminal or a stream socket", 1},
        Refused{"RegularFileHandedOver", "", "fd:5", "fd:5 is not a terminal or a stream socket", 2}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

namespace {

const std::string fiveLines = "one\rtwo\rthree\rfour\rfive\r";
const std::string newEntry = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nBob Caller\r\n";

std::string entry(int n) {
  std::string text;
  for (int line = 1; line <= 5; ++line) text += "entry " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
  return text + "Author " + std::to_string(n) + "\r\n";
}

SessionOptions headless(SessionOptions options) {
  options.sysopTerminal = false;
  return options;
}

void toTheAddPrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine(answer);
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
}

void addAnEntry(PtySession& door) {
  door.sendToLine("y");
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs));
  door.sendToLine(fiveLines);
  ASSERT_TRUE(door.waitForLine("/n)", stepMs));
  door.sendToLine("\r");
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

TEST(LogOnAFullDisk, NoLineIsLeftTornAndTheFailureIsReportedOnce) {
  NodeDirectory node;
  // The log's first bytes, then room for less than any line of the visit:
  // no file may grow past that, and SIGXFSZ is ignored, so the append is
  // cut short (EFBIG after it).
  const std::string earlier = std::string(200, 'e') + "\n";
  node.write("Qrib.log", earlier);
  SessionOptions options = headless(node.overDevice());
  options.launcher = {"/bin/sh", "-c",
                      "trap '' XFSZ; exec /usr/bin/prlimit --fsize=" + std::to_string(earlier.size() + 20) + " -- \"$@\"",
                      "sh"};
  PtySession door(options);
  toTheAddPrompt(door);
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(node.read("Qrib.log"), earlier);
  EXPECT_EQ(count(door.errorOutput(), "cannot be written"), 1u) << door.errorOutput();
}

TEST(LogWithASecondLink, IsNotWrittenAndTheDoorSaysWhy) {
  NodeDirectory node;
  node.write("other", "another file\n");
  ASSERT_EQ(link(node.file("other").c_str(), node.file("Qrib.log").c_str()), 0);
  PtySession door(headless(node.overDevice()));
  toTheAddPrompt(door);
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(node.read("other"), "another file\n");
  EXPECT_NE(door.errorOutput().find("more than one link"), std::string::npos) << door.errorOutput();
}

// A board that is a symbolic link: followed when root or the door's user
// made it, never when another user planted it.
class BoardSymlink : public ::testing::TestWithParam<uid_t> {};

TEST_P(BoardSymlink, IsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the door and the link's owner must differ";
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  node.write("target", board);
  fs::remove(node.file("Qrib.dat"));
  fs::create_symlink(node.file("target"), node.file("Qrib.dat"));
  ASSERT_EQ(lchown(node.file("Qrib.dat").c_str(), GetParam(), GetParam()), 0);
  const bool trusted = GetParam() == 0;
  PtySession door(headless(node.overDevice()));
  if (trusted) {
    toTheAddPrompt(door);
    addAnEntry(door);
    EXPECT_EQ(door.waitForExit(stepMs), 0);
    EXPECT_EQ(node.read("target"), board + newEntry);
  } else {
    // Not followed, so no entry is offered.
    ASSERT_TRUE(door.waitForLine(probe, stepMs));
    door.sendToLine(answer);
    ASSERT_TRUE(door.waitForLine("The wall of the Qrib takes no new marks just now.", stepMs)) << door.lineOutput();
    EXPECT_EQ(door.waitForExit(stepMs), 0);
    EXPECT_EQ(door.lineOutput().find("Do you wish to add"), std::string::npos);
    EXPECT_NE(door.errorOutput().find("symbolic link another user owns"), std::string::npos) << door.errorOutput();
    EXPECT_EQ(node.read("target"), board);
  }
}

INSTANTIATE_TEST_SUITE_P(Owners, BoardSymlink, ::testing::Values(0u, 65534u),
                         [](const auto& row) { return std::string(row.param == 0 ? "Root" : "AnotherUser"); });

TEST(TrimWithEveryNewNameTaken, KeepsTheSavedEntryAndEndsTheVisitAsUsual) {
  NodeDirectory node;
  const std::string board = entry(1) + entry(2) + entry(3);
  node.write("Qrib.dat", board);
  PtySession door(headless(node.overDevice()));
  toTheAddPrompt(door);
  // Every name the trim's new file could take, made before it looks.
  for (int attempt = 0; attempt < 100; ++attempt)
    node.write("Qrib.dat.tmp." + std::to_string(door.pid()) + "." + std::to_string(attempt), "");
  addAnEntry(door);
  EXPECT_EQ(door.waitForExit(stepMs), 0) << door.errorOutput();
  EXPECT_EQ(node.read("Qrib.dat"), board + newEntry);
  EXPECT_NE(door.errorOutput().find("not trimmed"), std::string::npos) << door.errorOutput();
  EXPECT_EQ(door.errorOutput().find("Runtime error"), std::string::npos) << door.errorOutput();
}

// The door makes no thread, whose stack alone would not fit: a whole visit
// runs in an 8 MB address space, and what fails there fails cleanly.
TEST(SmallAddressSpace, AWholeVisitFitsInEightMegabytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its shadow memory far beyond any small address-space limit";
#endif
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  SessionOptions options = headless(node.overDevice());
  options.launcher = {"/bin/sh", "-c", "ulimit -v 8192 && exec \"$@\"", "sh"};
  PtySession door(options);
  toTheAddPrompt(door);
  addAnEntry(door);
  EXPECT_EQ(door.waitForExit(stepMs), 0) << door.errorOutput();
  EXPECT_EQ(node.read("Qrib.dat").substr(node.read("Qrib.dat").size() - newEntry.size()), newEntry);
  EXPECT_EQ(door.errorOutput().find("terminate called"), std::string::npos) << door.errorOutput();
  EXPECT_EQ(door.errorOutput().find("Runtime error"), std::string::npos) << door.errorOutput();
}

}  // namespace
