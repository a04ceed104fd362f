// The board of the real qrib binary shared by several nodes: a node stopped
// while it holds the board, two nodes trimming at once, a listing while
// another node appends and trims, rights, attributes and hard links across a
// trim, the new files of a trim that died; and the door's own files when
// they are no regular files (a directory, /dev/zero, a FIFO).
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using qrib_test::DoorSysCaller;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
// The door's bound on a wait for the board (30 s) and room for a loaded machine.
constexpr int boardWaitBoundMs = 30000;
const std::string probe = "\x1b[6n";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string quip = "Fresh paint!";
const std::string notSaved = "your mark could not be saved";
const std::string yellow = "\x1b[0;1;33;40m";

std::string entry(int n) {
  std::string text;
  for (int line = 1; line <= 5; ++line) text += "entry " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
  return text + "Author " + std::to_string(n) + "\r\n";
}

std::string entries(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += entry(n);
  return text;
}

std::string typedEntry(const std::string& who) { return who + " 1\r" + who + " 2\r" + who + " 3\r" + who + " 4\r" + who + " 5\r"; }

std::string savedEntry(const std::string& who, const std::string& author) {
  return who + " 1\r\n" + who + " 2\r\n" + who + " 3\r\n" + who + " 4\r\n" + who + " 5\r\n" + author + "\r\n";
}

SessionOptions headless(SessionOptions options) {
  options.sysopTerminal = false;
  return options;
}

void toTheAddPrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
}

// From the add prompt to the save prompt, the entry typed.
void typeAnEntry(PtySession& door, const std::string& who) {
  door.sendToLine("y");
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs)) << door.lineOutput();
  door.sendToLine(typedEntry(who));
  ASSERT_TRUE(door.waitForLine("/n)", stepMs));
}

// A process that holds the board's lock and is stopped: a node stopped in
// the middle of a save. Killed when the test ends.
class StoppedHolder {
 public:
  explicit StoppedHolder(const fs::path& board) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Nothing of the test's but the pipe: a copy of the caller's line
      // would keep the line from hanging up.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != ready[1]) close(fd);
      const int fd = open(board.c_str(), O_RDWR);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      [[maybe_unused]] const ssize_t w = write(ready[1], "x", 1);
      raise(SIGSTOP);
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~StoppedHolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST(SharedBoard, NodeStoppedHoldingTheBoardHoldsNoOneBeyondTheBound) {
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  PtySession door(headless(node.overDevice()));
  toTheAddPrompt(door);
  StoppedHolder holder(node.file("Qrib.dat"));
  ASSERT_TRUE(holder.held());
  typeAnEntry(door, "stopped");
  const auto saved = std::chrono::steady_clock::now();
  door.sendToLine("\r");
  ASSERT_TRUE(door.waitForLine(notSaved, boardWaitBoundMs + stepMs));
  const auto waited = std::chrono::steady_clock::now() - saved;
  EXPECT_GE(waited, std::chrono::seconds(25));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(node.read("Qrib.dat"), board);
  EXPECT_NE(door.errorOutput().find("Qrib.dat: held by another node for 30 s; entry not saved"), std::string::npos)
      << door.errorOutput();
}

TEST(SharedBoard, HangUpWhileWaitingForTheBoardEndsTheDoorAtOnce) {
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  PtySession door(headless(node.overDevice()));
  toTheAddPrompt(door);
  StoppedHolder holder(node.file("Qrib.dat"));
  ASSERT_TRUE(holder.held());
  typeAnEntry(door, "hangs up");
  // The colour of the quip, set once the answer is read and before the board
  // is opened: from then on the door waits for the board.
  const std::size_t answered = door.lineOutput().size();
  door.sendToLine("\r");
  ASSERT_TRUE(door.waitUntil([&] { return door.lineOutput().find(yellow, answered) != std::string::npos; }, stepMs));
  const auto hungUp = std::chrono::steady_clock::now();
  door.hangUpLine();
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - hungUp, std::chrono::seconds(10));
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

// Two nodes (a second node directory whose board links to the first's) list
// the same three entries, and both save and trim at once: each trim removes
// the three listed, and both new entries stay.
TEST(SharedBoard, TwoNodesTrimmingAtOnceKeepEachOthersEntries) {
  NodeDirectory first;
  DoorSysCaller ann;
  ann.name = "Ann Other";
  NodeDirectory second(ann);
  first.write("Qrib.dat", entries(1, 3));
  fs::remove(second.file("Qrib.dat"));
  fs::create_symlink(first.file("Qrib.dat"), second.file("Qrib.dat"));
  PtySession bob(headless(first.overDevice()));
  PtySession other(headless(second.overDevice()));
  // Both answer the ANSI probe at once: neither door waits on the other.
  for (PtySession* door : {&bob, &other}) {
    ASSERT_TRUE(door->waitForLine(probe, stepMs));
    door->sendToLine("\x1b[1;1R");
  }
  ASSERT_TRUE(bob.waitForLine(addPrompt, stepMs));
  ASSERT_TRUE(other.waitForLine(addPrompt, stepMs));
  typeAnEntry(bob, "bob");
  typeAnEntry(other, "ann");
  bob.sendToLine("\r");
  other.sendToLine("\r");
  EXPECT_EQ(bob.waitForExit(stepMs), 0);
  EXPECT_EQ(other.waitForExit(stepMs), 0);
  EXPECT_NE(bob.lineOutput().find(quip), std::string::npos);
  EXPECT_NE(other.lineOutput().find(quip), std::string::npos);
  const std::string board = first.read("Qrib.dat");
  const std::string bobs = savedEntry("bob", "Bob Caller");
  const std::string anns = savedEntry("ann", "Ann Other");
  EXPECT_TRUE(board == bobs + anns || board == anns + bobs) << board;
}

// A caller who lists a large board slowly (here: reads nothing for a while)
// holds no one up: another node appends and trims meanwhile without waiting,
// and the caller still sees the board as it was, every entry whole and once.
TEST(SharedBoard, ListingWhileAnotherNodeAppendsAndTrimsShowsAConsistentBoard) {
  DoorSysCaller plain;
  plain.ansi = "NG";  // the entries' bytes and line ends only
  NodeDirectory node(plain);
  const int count = 20000;  // far more than the line and the door buffer
  node.write("Qrib.dat", entries(1, count));
  PtySession door(headless(node.overDevice()));
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine("entry 1 line 1", stepMs));
  // The door is now blocked sending to the caller, in the middle of the list.
  const int fd = open(node.file("Qrib.dat").c_str(), O_RDWR | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the listing holds the board";
  const std::string appended = entry(count + 1);
  ASSERT_EQ(write(fd, appended.data(), appended.size()), static_cast<ssize_t>(appended.size()));
  close(fd);
  const int trimFd = open(node.file("Qrib.dat").c_str(), O_RDWR);
  ASSERT_EQ(flock(trimFd, LOCK_EX | LOCK_NB), 0) << "the listing holds the board";
  node.write("Qrib.dat.new", entry(count + 2));
  fs::rename(node.file("Qrib.dat.new"), node.file("Qrib.dat"));
  close(trimFd);

  ASSERT_TRUE(door.waitForLine(addPrompt, 60000));
  const std::string& shown = door.lineOutput();
  std::set<int> seen;
  std::size_t at = shown.find("entry 1 line 1");
  for (int n = 1; at != std::string::npos; ++n) {
    std::string expected;
    for (int line = 1; line <= 5; ++line) expected += "entry " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
    expected += "Author " + std::to_string(n) + "\r\n" + std::string(78, '\xC4') + "\r\n";
    if (shown.compare(at, expected.size(), expected) != 0) break;
    seen.insert(n);
    at += expected.size();
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(shown.find("entry " + std::to_string(count + 1) + " line"), std::string::npos);
  EXPECT_EQ(shown.find("entry " + std::to_string(count + 2) + " line"), std::string::npos);
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

// An ACL in the kernel's format (system.posix_acl_access): owner rw, the
// user nobody rw, group r, mask rw, others nothing.
std::string aclGivingNobodyWrite() {
  std::string acl;
  const auto put16 = [&](unsigned v) {
    acl += static_cast<char>(v & 0xFF);
    acl += static_cast<char>(v >> 8 & 0xFF);
  };
  const auto put32 = [&](unsigned v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put32(2);
  for (const auto& [tag, perm, id] : {std::tuple{0x01u, 6u, 0xFFFFFFFFu}, {0x02u, 6u, 65534u}, {0x04u, 4u, 0xFFFFFFFFu},
                                      {0x10u, 6u, 0xFFFFFFFFu}, {0x20u, 0u, 0xFFFFFFFFu}}) {
    put16(tag);
    put16(perm);
    put32(id);
  }
  return acl;
}

std::string attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

// A visit that lists three entries and adds a fourth trims the board.
void trimmingVisit(const NodeDirectory& node) {
  PtySession door(headless(node.overDevice()));
  toTheAddPrompt(door);
  typeAnEntry(door, "trim");
  door.sendToLine("\r");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

struct TrimCase {
  const char* name;
  bool hardLink;
};

class RightsAcrossATrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(RightsAcrossATrim, AclAttributesAndLinksStay) {
  NodeDirectory node;
  node.write("Qrib.dat", entries(1, 3));
  const fs::path board = node.file("Qrib.dat");
  const std::string acl = aclGivingNobodyWrite();
  if (setxattr(board.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      setxattr(board.c_str(), "user.qrib.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACLs or user attributes";
  fs::create_directory(node.file("node2"));
  if (GetParam().hardLink) fs::create_hard_link(board, node.file("node2/Qrib.dat"));
  struct stat before{};
  ASSERT_EQ(stat(board.c_str(), &before), 0);
  trimmingVisit(node);
  EXPECT_EQ(node.read("Qrib.dat"), savedEntry("trim", "Bob Caller"));
  struct stat after{};
  ASSERT_EQ(stat(board.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(attribute(board, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(board, "user.qrib.note"), "kept");
  if (GetParam().hardLink) {
    EXPECT_TRUE(fs::equivalent(board, node.file("node2/Qrib.dat")));
    EXPECT_EQ(after.st_nlink, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, RightsAcrossATrim,
                         ::testing::Values(TrimCase{"OneName", false}, TrimCase{"HardLinkedIntoTwoNodes", true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SharedBoard, TrimRemovesTheNewFileOfATrimThatDied) {
  NodeDirectory node;
  node.write("Qrib.dat", entries(1, 3));
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = "Qrib.dat.tmp." + std::to_string(gone) + ".0";
  node.write(stale, entries(1, 2));
  trimmingVisit(node);
  EXPECT_EQ(node.read("Qrib.dat"), savedEntry("trim", "Bob Caller"));
  EXPECT_FALSE(fs::exists(node.file(stale)));
}

// The door's own files must be regular files: anything else is a file that
// cannot be opened, and opening one never blocks.
struct OddFile {
  const char* name;
  const char* file;
  std::function<void(const fs::path&)> make;
  bool takesNoEntry = false;  // a board: the caller is told it takes no entry
  // Another process holds the FIFO open for writing and writes nothing: a
  // read of it would wait for ever, and a save would go into it.
  bool heldOpen = false;
};

void makeDirectory(const fs::path& path) {
  fs::remove(path);
  fs::create_directory(path);
}
void makeFifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}
void makeEndless(const fs::path& path) {
  fs::remove(path);
  fs::create_symlink("/dev/zero", path);
}

const OddFile oddVisitFiles[] = {
    {"TitleIsADirectory", "title.ans", makeDirectory},
    {"TitleIsAFifo", "title.ans", makeFifo},
    {"TitleIsDevZero", "title.ans", makeEndless},
    {"SettingsAreADirectory", "qribs.cfg", makeDirectory},
    {"SettingsAreAFifo", "qribs.cfg", makeFifo},
    {"SettingsAreDevZero", "qribs.cfg", makeEndless},
    {"BoardIsAFifo", "Qrib.dat", makeFifo, true},
    {"BoardIsDevZero", "Qrib.dat", makeEndless, true},
    {"TitleIsAFifoHeldOpen", "title.ans", makeFifo, false, true},
    {"SettingsAreAFifoHeldOpen", "qribs.cfg", makeFifo, false, true},
    // Held open, the board is still no file to append to: no entry is asked for.
    {"BoardIsAFifoHeldOpen", "Qrib.dat", makeFifo, true, true},
};

class OddFileInAVisit : public ::testing::TestWithParam<OddFile> {};

TEST_P(OddFileInAVisit, IsSkippedAndTheVisitGoesOn) {
  NodeDirectory node;
  const fs::path odd = node.file(GetParam().file);
  GetParam().make(odd);
  const int writer = GetParam().heldOpen ? open(odd.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
  if (GetParam().heldOpen) {
    ASSERT_GE(writer, 0);
  }
  PtySession door(headless(node.overDevice()));
  if (GetParam().takesNoEntry) {
    ASSERT_TRUE(door.waitForLine(probe, stepMs));
    door.sendToLine("\x1b[1;1R");
    ASSERT_TRUE(door.waitForLine("The wall of the Qrib takes no new marks just now.", stepMs)) << door.lineOutput();
    EXPECT_EQ(door.waitForExit(stepMs), 0);
    EXPECT_EQ(door.lineOutput().find("Do you wish to add"), std::string::npos);
    EXPECT_NE(door.errorOutput().find("qrib: Qrib.dat cannot be appended to (it is not a regular file)"),
              std::string::npos)
        << door.errorOutput();
    if (writer >= 0) close(writer);
    return;
  }
  toTheAddPrompt(door);
  door.sendToLine("n");
  const int exitCode = door.waitForExit(stepMs);
  if (writer >= 0) close(writer);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(door.errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, OddFileInAVisit, ::testing::ValuesIn(oddVisitFiles),
                         [](const auto& row) { return std::string(row.param.name); });

// The square of code page 437 that begins a setup failure, as UTF-8.
const std::string square = "\xE2\x96\xA0";

const OddFile oddSetupFiles[] = {
    {"ConfigurationIsADirectory", "door.cfg", makeDirectory},
    {"ConfigurationIsAFifo", "door.cfg", makeFifo},
    {"ConfigurationIsDevZero", "door.cfg", makeEndless},
    {"DropFileIsAFifo", "DOOR.SYS", makeFifo},
    {"DropFileIsDevZero", "DOOR.SYS", makeEndless},
};

class OddFileAtSetup : public ::testing::TestWithParam<OddFile> {};

TEST_P(OddFileAtSetup, IsTheFailureOfAFileThatCannotBeOpened) {
  NodeDirectory node;
  GetParam().make(node.file(GetParam().file));
  SessionOptions options = node.overStdio();
  options.sysopTerminal = false;
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  // It exists, so it is not "not found": it is named with why it cannot be read.
  const std::string reason = std::string(GetParam().name).ends_with("ADirectory") ? "Is a directory" : "not a regular file";
  const std::string expected = std::string(GetParam().file) == "door.cfg"
                                   ? " ERROR: Configuration file '" + node.config() + "' cannot be read: " + reason + "\n"
                                   : "DOOR.SYS cannot be read: " + reason + "\n";
  EXPECT_NE(door.errorOutput().find(expected), std::string::npos) << door.errorOutput();
  EXPECT_EQ(door.errorOutput().substr(0, square.size()), square) << door.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(Files, OddFileAtSetup, ::testing::ValuesIn(oddSetupFiles),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
