// The real qrib binary under faults: a full disk while saving and while
// trimming, a board or directory it may not write, a board that is a
// directory, unreadable screens and settings, the caller hanging up in every
// kind of wait, SIGTERM and SIGHUP during a save, and a flood from the caller.
// Each ends as it should, and the board is as before or has the new entry
// whole: never short, never torn.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qrib_test::DoorSysCaller;
using qrib_test::asNobody;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string closedBoard = "The wall of the Qrib takes no new marks just now.";
const std::string fiveLines = "one\rtwo\rthree\rfour\rfive\r";
const std::string newEntry = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nBob Caller\r\n";

std::string entry(int n) {
  std::string text;
  for (int line = 1; line <= 5; ++line) text += "entry " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
  return text + "Author " + std::to_string(n) + "\r\n";
}

// Brings a visit over the device line to the add prompt.
void toTheAddPrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
}

// Brings a visit over the device line past a board that takes no entry: the
// caller is told so, never asked, and gets the closing banner.
void toTheClosedBoard(PtySession& door) {
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(closedBoard, stepMs)) << door.lineOutput();
  ASSERT_TRUE(door.waitForLine("The Qrib 5.3", stepMs)) << door.lineOutput();
  EXPECT_EQ(door.lineOutput().find(addPrompt), std::string::npos);
}

// Adds an entry and confirms it; the door then saves.
void addAnEntry(PtySession& door) {
  toTheAddPrompt(door);
  door.sendToLine("y");
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs));
  door.sendToLine(fiveLines);
  ASSERT_TRUE(door.waitForLine("/n)", stepMs));
  door.sendToLine("\r");
}

SessionOptions headless(SessionOptions options) {
  options.sysopTerminal = false;  // standard error on a pipe of its own
  return options;
}


// Faults of permissions show only to a user that is not root.
#define QRIB_NEEDS_ROOT_TO_SWITCH_USER() \
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user"

void giveToNobody(const fs::path& path) {
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
}

TEST(Faults, DiskFullWhileSavingLeavesTheBoardAsItWas) {
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  SessionOptions options = headless(node.overDevice());
  // No file may grow past the board's size plus a few bytes: the new entry's
  // write fails part way. SIGXFSZ is ignored, so the write reports EFBIG.
  options.launcher = {"/bin/sh", "-c", "trap '' XFSZ; exec /usr/bin/prlimit --fsize=" + std::to_string(board.size() + 10) +
                                           " -- \"$@\"", "sh"};
  PtySession door(options);
  addAnEntry(door);
  EXPECT_EQ(door.waitForExit(stepMs), 101);
  EXPECT_NE(door.errorOutput().find("Runtime error 101"), std::string::npos) << door.errorOutput();
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

TEST(Faults, DiskFullWhileTrimmingLeavesTheBoardWithTheNewEntryWhole) {
  NodeDirectory node;
  // The board on a tmpfs of two pages, in a mount namespace of this test's
  // own: the board and the settings fill it, the fourth entry still fits the
  // board's page, and the trim's new file finds no room.
  const fs::path disk = node.path() / "disk";
  fs::create_directory(disk);
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string board = entry(1) + entry(2) + entry(3);
  node.write("disk/Qrib.dat", board);
  fs::copy_file(node.file("qribs.cfg"), disk / "qribs.cfg");
  SessionOptions options = headless(node.overDevice());
  options.workingDirectory = disk.string();
  // The two pages are the board's; a visit log would take them.
  options.arguments.insert(options.arguments.begin(), {"--log", "off"});
  {
    PtySession door(options);
    addAnEntry(door);
    EXPECT_EQ(door.waitForExit(stepMs), 101);
    EXPECT_NE(door.errorOutput().find("Runtime error 101"), std::string::npos) << door.errorOutput();
  }
  EXPECT_EQ(node.read("disk/Qrib.dat"), board + newEntry);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(disk)) ++files;
  EXPECT_EQ(files, 2u) << "the trim left its new file behind";
  umount2(disk.c_str(), MNT_DETACH);
}

// A board the door may not write: the caller is told so in place of the add
// question and never types an entry; the visit ends as usual.
TEST(Faults, BoardTheDoorMayNotWriteTakesNoEntry) {
  QRIB_NEEDS_ROOT_TO_SWITCH_USER();
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  giveToNobody(node.path());
  giveToNobody(node.file("DOOR.SYS"));
  chmod(node.file("Qrib.dat").c_str(), 0444);
  PtySession door(asNobody(headless(node.overDevice())));
  toTheClosedBoard(door);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_NE(door.errorOutput().find("Qrib.dat cannot be appended to (Permission denied)"), std::string::npos)
      << door.errorOutput();
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

TEST(Faults, DirectoryTheDoorMayNotWriteKeepsTheAppendedEntryWhenTheTrimFails) {
  QRIB_NEEDS_ROOT_TO_SWITCH_USER();
  NodeDirectory node;
  const std::string board = entry(1) + entry(2) + entry(3);
  node.write("Qrib.dat", board);
  giveToNobody(node.file("Qrib.dat"));
  giveToNobody(node.file("DOOR.SYS"));
  chmod(node.path().c_str(), 0755);  // root's: the trim cannot make its new file
  PtySession door(asNobody(headless(node.overDevice())));
  addAnEntry(door);
  EXPECT_EQ(door.waitForExit(stepMs), 5);
  EXPECT_NE(door.errorOutput().find("Runtime error 5"), std::string::npos) << door.errorOutput();
  EXPECT_EQ(node.read("Qrib.dat"), board + newEntry);
}

// A board that cannot be opened lists as empty and takes no entry.
TEST(Faults, BoardThatIsADirectory) {
  NodeDirectory node;
  fs::remove(node.file("Qrib.dat"));
  fs::create_directory(node.file("Qrib.dat"));
  PtySession door(headless(node.overDevice()));
  toTheClosedBoard(door);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_NE(door.errorOutput().find("Qrib.dat cannot be appended to (Is a directory)"), std::string::npos)
      << door.errorOutput();
  EXPECT_TRUE(fs::is_directory(node.file("Qrib.dat")));
}

// A TAB with the cursor on the screen's last cell, in a title drawn on the
// sysop's screen and headless alike: the title is shown and the visit goes on.
TEST(Faults, TitleWithATabOnTheLastCell) {
  for (const bool sysopScreen : {true, false}) {
    SCOPED_TRACE(sysopScreen ? "with the sysop's screen" : "headless");
    NodeDirectory node;
    node.write("title.ans", "\x18O\x1b[25;80H\tafter the tab\r\n");
    SessionOptions options = node.overDevice();
    options.sysopTerminal = sysopScreen;
    PtySession door(options);
    toTheAddPrompt(door);
    EXPECT_NE(door.lineOutput().find("\x1b[25;80H\tafter the tab"), std::string::npos);
    door.sendToLine("n");
    EXPECT_EQ(door.waitForExit(stepMs), 0);
  }
}

TEST(Faults, UnreadableScreensAndSettingsAreSkipped) {
  QRIB_NEEDS_ROOT_TO_SWITCH_USER();
  NodeDirectory node;
  giveToNobody(node.path());
  giveToNobody(node.file("DOOR.SYS"));
  giveToNobody(node.file("Qrib.dat"));
  for (const char* name : {"title.ans", "title.asc", "qribs.cfg"}) chmod(node.file(name).c_str(), 0);
  PtySession door(asNobody(headless(node.overDevice())));
  toTheAddPrompt(door);
  // No title reached the caller, and the listing is in the default colours
  // (light blue text, light cyan author, light magenta separator).
  const std::string shown = door.lineOutput();
  EXPECT_EQ(shown.find("\xc9\xcd"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[0;1;34;40m"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[0;1;35;40m\xc4\xc4"), std::string::npos);
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

struct Wait {
  const char* name;
  DoorSysCaller caller;
  std::string title;  // written over title.ans when not empty
  std::function<void(PtySession&)> reach;
};

class HangUpInEveryWait : public ::testing::TestWithParam<Wait> {};

TEST_P(HangUpInEveryWait, EndsTheDoorWithCodeZeroAndTheBoardAlone) {
  NodeDirectory node(GetParam().caller);
  if (!GetParam().title.empty()) node.write("title.ans", GetParam().title);
  const std::string board = node.read("Qrib.dat");
  PtySession door(node.overDevice());
  GetParam().reach(door);
  door.hangUpLine();
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

std::string longTitle() {
  std::string text;
  for (int line = 1; line <= 30; ++line) text += "title line " + std::to_string(line) + "\r\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Waits, HangUpInEveryWait,
    ::testing::Values(
        Wait{"AnsiProbe", {}, "", [](PtySession& d) { ASSERT_TRUE(d.waitForLine(probe, stepMs)); }},
        Wait{"MorePrompt", {}, longTitle(),
             [](PtySession& d) {
               ASSERT_TRUE(d.waitForLine(probe, stepMs));
               d.sendToLine("\x1b[1;1R");
               ASSERT_TRUE(d.waitForLine("<S>top, <N>onstop, <ENTER> to continue", stepMs));
             }},
        Wait{"AddPrompt", {}, "", [](PtySession& d) { toTheAddPrompt(d); }},
        Wait{"EntryLine", {}, "",
             [](PtySession& d) {
               toTheAddPrompt(d);
               d.sendToLine("yhalf");
               ASSERT_TRUE(d.waitForLine("half", stepMs));
             }},
        Wait{"SavePrompt", {}, "",
             [](PtySession& d) {
               toTheAddPrompt(d);
               d.sendToLine("y" + fiveLines);
               ASSERT_TRUE(d.waitForLine("/n)", stepMs));
             }},
        Wait{"SplitChat", {}, "",
             [](PtySession& d) {
               toTheAddPrompt(d);
               d.send("\x1b[21~");
               ASSERT_TRUE(d.waitForLine(" Chat Mode ", stepMs));
             }},
        Wait{"LineChat", {.ansi = "NG"}, "",
             [](PtySession& d) {
               // A caller without ANSI who does not answer the probe.
               ASSERT_TRUE(d.waitForLine(addPrompt, stepMs));
               d.send("\x1b[21~");
               ASSERT_TRUE(d.waitForLine("Chat mode entered", stepMs));
             }}),
    [](const auto& p) { return std::string(p.param.name); });

class SignalDuringASave : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringASave, EndsWithCodeZeroAndAWholeBoard) {
  for (int delayMs : {0, 2, 20}) {
    NodeDirectory node;
    const std::string board = node.read("Qrib.dat");
    PtySession door(headless(node.overDevice()));
    addAnEntry(door);  // the last key confirms the save
    if (delayMs > 0) door.pump(delayMs);
    kill(door.pid(), GetParam());
    EXPECT_EQ(door.waitForExit(stepMs), 0) << "delay " << delayMs;
    const std::string after = node.read("Qrib.dat");
    EXPECT_TRUE(after == board || after == board + newEntry) << "delay " << delayMs << ": " << after;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringASave, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& p) { return std::string(p.param == SIGTERM ? "Sigterm" : "Sighup"); });

TEST(Faults, FloodFromTheCallerIsHeldBackNotLost) {
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  PtySession door(headless(node.overDevice()));
  toTheAddPrompt(door);
  door.sendToLine("y");
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs));
  // Far more than the receive ring holds, typed at once: every byte counts.
  door.sendToLine(std::string(20000, 'a') + "\rb\rc\rd\re\r\r");
  ASSERT_TRUE(door.waitForLine("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(node.read("Qrib.dat"), board + std::string(79, 'a') + "\r\nb\r\nc\r\nd\r\ne\r\nBob Caller\r\n");
}

}  // namespace
