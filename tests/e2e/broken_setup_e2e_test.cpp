// The real qrib binary in nodes a sysop set up wrong: a drop file or
// configuration that exists but cannot be read, a directory where a file is
// expected, a drive no variable resolves, a byte-order mark, a board whose
// save fails, and a local logon with a terminal type that cannot draw. Each
// failure names the file and the reason on standard error and in the visit
// log; what the door only reads works when it may only read it; the board is
// never changed by a failure.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
// The square of code page 437 that begins a setup failure, as UTF-8.
const std::string square = "\xE2\x96\xA0";
const std::string byteOrderMark = "\xEF\xBB\xBF";

bool runningAsRoot() { return geteuid() == 0; }

// Makes the file the door's user's own (nobody's, as root; already so else).
void giveToTheDoorsUser(const fs::path& path) {
  if (runningAsRoot()) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
  }
}

// Permissions bind root only when it gives up its rights: as root the door
// runs as nobody, in a node directory nobody may write (for the log).
SessionOptions asTheDoorsUser(const NodeDirectory& node, SessionOptions options) {
  if (!runningAsRoot()) return options;
  giveToTheDoorsUser(node.path());
  return qrib_test::asNobody(options);
}

SessionOptions headless(SessionOptions options) {
  options.sysopTerminal = false;  // standard error on a pipe of its own
  return options;
}

// A message as the log quotes it: backslashes and quotes escaped.
std::string logQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string logOf(const NodeDirectory& node) {
  return fs::exists(node.file("Qrib.log")) ? node.read("Qrib.log") : std::string();
}

// ---- Setup failures: the message on standard error, the same in the log,
// exit code 0, nothing sent to the caller, the board unchanged.

struct BrokenSetup {
  const char* name;
  std::function<void(const NodeDirectory&)> breakNode;
  // The message after the square; {dir} stands for the node directory.
  std::string message;
  bool permissions = false;  // the door must run as a user permissions bind
};

std::string withDirectory(std::string text, const NodeDirectory& node) {
  const std::string mark = "{dir}";
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), node.path().string());
  return text;
}

const BrokenSetup brokenSetups[] = {
    {"UnreadableDropFile",
     [](const NodeDirectory& node) {
       giveToTheDoorsUser(node.file("DOOR.SYS"));
       chmod(node.file("DOOR.SYS").c_str(), 0);
     },
     " ERROR: {dir}/DOOR.SYS cannot be read: Permission denied", true},
    {"DirectoryForTheDropFile",
     [](const NodeDirectory& node) {
       fs::remove(node.file("DOOR.SYS"));
       fs::create_directory(node.file("DOOR.SYS"));
     },
     " ERROR: {dir}/DOOR.SYS cannot be read: Is a directory"},
    {"MissingDropFileKeepsItsMessage", [](const NodeDirectory& node) { fs::remove(node.file("DOOR.SYS")); },
     " ERROR: {dir}/DOOR.SYS not found!"},
    {"UnreadableConfiguration",
     [](const NodeDirectory& node) {
       giveToTheDoorsUser(node.file("door.cfg"));
       chmod(node.file("door.cfg").c_str(), 0);
     },
     " ERROR: Configuration file '{dir}/door.cfg' cannot be read: Permission denied", true},
    {"DoorDirectoryThatCannotBeEntered",
     [](const NodeDirectory& node) {
       fs::create_directory(node.file("locked"));
       chmod(node.file("locked").c_str(), 0);
       node.write("door.cfg", node.read("door.cfg") + "dir " + node.file("locked").string() + "\r\n");
     },
     " ERROR: The door's directory '{dir}/locked' cannot be entered: Permission denied", true},
    {"DriveNoVariableResolves",
     [](const NodeDirectory& node) { node.write("door.cfg", "GAP\r\nC:\\NODE1\r\n\r\n\r\n0\r\n"); },
     " ERROR: C:\\NODE1\\DOOR.SYS not found! (set DOOR_DRIVE_C to the directory C: stands for)"},
};

class BrokenSetupVisit : public ::testing::TestWithParam<BrokenSetup> {};

TEST_P(BrokenSetupVisit, NamesTheFileAndTheReason) {
  const BrokenSetup& c = GetParam();
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  c.breakNode(node);
  SessionOptions options = headless(node.overDevice());
  if (c.permissions) options = asTheDoorsUser(node, options);
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  const std::string message = withDirectory(c.message, node);
  EXPECT_EQ(door.errorOutput(), square + message + "\n");
  EXPECT_NE(logOf(node).find("setup failure: " + logQuoted(square + message) + "\n"), std::string::npos) << logOf(node);
  EXPECT_EQ(door.lineOutput(), "");
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

// The check of such a node says the same and ends the same, writing nothing:
// no board, no visit in the log.
TEST_P(BrokenSetupVisit, CheckSaysTheSameAndWritesNothing) {
  const BrokenSetup& c = GetParam();
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  c.breakNode(node);
  SessionOptions options = headless(node.overDevice());
  options.arguments.insert(options.arguments.begin(), "--check");
  if (c.permissions) options = asTheDoorsUser(node, options);
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(door.errorOutput(), square + withDirectory(c.message, node) + "\n");
  EXPECT_EQ(door.lineOutput(), "");
  EXPECT_EQ(node.read("Qrib.dat"), board);
  EXPECT_EQ(logOf(node).find("visit "), std::string::npos) << logOf(node);
}

INSTANTIATE_TEST_SUITE_P(Nodes, BrokenSetupVisit, ::testing::ValuesIn(brokenSetups),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Nodes that used to fail and now make a whole visit.

void toTheAddPrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForLine(probe, stepMs)) << door.errorOutput();
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs)) << door.errorOutput();
}

struct WorkingNode {
  const char* name;
  std::function<void(const NodeDirectory&)> prepare;
  bool permissions = false;
};

const WorkingNode workingNodes[] = {
    // Read-only, or written by the BBS as another user (as root: the BBS is
    // root, the door nobody): the door only reads it.
    {"ReadOnlyDropFile",
     [](const NodeDirectory& node) {
       giveToTheDoorsUser(node.file("DOOR.SYS"));
       chmod(node.file("DOOR.SYS").c_str(), 0444);
     },
     true},
    {"DropFileOfAnotherUser", [](const NodeDirectory&) {}, true},
    {"ReadOnlyConfiguration",
     [](const NodeDirectory& node) {
       giveToTheDoorsUser(node.file("DOOR.SYS"));
       giveToTheDoorsUser(node.file("door.cfg"));
       chmod(node.file("door.cfg").c_str(), 0444);
     },
     true},
    // Saved by Notepad: the mark before "GAP" and before the first colour.
    {"ByteOrderMarkInTheConfiguration",
     [](const NodeDirectory& node) { node.write("door.cfg", byteOrderMark + node.read("door.cfg")); }},
    {"ByteOrderMarkInTheSettings",
     [](const NodeDirectory& node) { node.write("qribs.cfg", byteOrderMark + node.read("qribs.cfg")); }},
};

class WorkingNodeVisit : public ::testing::TestWithParam<WorkingNode> {};

TEST_P(WorkingNodeVisit, ListsTheBoardAndEndsNormally) {
  const WorkingNode& c = GetParam();
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  c.prepare(node);
  // The board is the door's to append to, or no entry would be offered.
  if (c.permissions) giveToTheDoorsUser(node.file("Qrib.dat"));
  SessionOptions options = headless(node.overDevice());
  if (c.permissions) options = asTheDoorsUser(node, options);
  PtySession door(options);
  toTheAddPrompt(door);
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(door.errorOutput(), "");
  // The board's first entry reached the caller.
  EXPECT_NE(door.lineOutput().find(board.substr(0, board.find('\r'))), std::string::npos);
  EXPECT_NE(logOf(node).find("visit ended: "), std::string::npos) << logOf(node);
}

INSTANTIATE_TEST_SUITE_P(Nodes, WorkingNodeVisit, ::testing::ValuesIn(workingNodes),
                         [](const auto& row) { return std::string(row.param.name); });

// The settings' colours hold with the mark in front: the entry colour is the
// first number, and a mark taken as part of it would end the visit with
// runtime error 106 before the listing.
TEST(BrokenNodes, ByteOrderMarkedSettingsKeepTheirEntryColour) {
  NodeDirectory node;
  node.write("qribs.cfg", byteOrderMark + "14\r\n11\r\n13\r\n0\r\ntitle.ans\r\ntitle.asc\r\n");
  PtySession door(headless(node.overDevice()));
  toTheAddPrompt(door);
  EXPECT_NE(door.lineOutput().find("\x1b[0;1;33;40m"), std::string::npos);  // yellow, colour 14
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

// ---- A save that fails after the caller answered Y.

TEST(BrokenNodes, SaveThatFailsNamesTheBoardAndTheReason) {
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  SessionOptions options = headless(node.overDevice());
  // No file may grow past the board's size plus a few bytes (the log stays
  // below it): the new entry's write fails with EFBIG.
  options.launcher = {"/bin/sh", "-c",
                      "trap '' XFSZ; exec /usr/bin/prlimit --fsize=" + std::to_string(board.size() + 10) + " -- \"$@\"",
                      "sh"};
  PtySession door(options);
  toTheAddPrompt(door);
  door.sendToLine("y");
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs));
  door.sendToLine("one\rtwo\rthree\rfour\rfive\r");
  ASSERT_TRUE(door.waitForLine("/n)", stepMs));
  door.sendToLine("\r");
  EXPECT_EQ(door.waitForExit(stepMs), 101);
  EXPECT_EQ(door.errorOutput(), "qrib: writing Qrib.dat: File too large\nRuntime error 101\n");
  EXPECT_NE(logOf(node).find("visit ended: runtime error 101 (writing Qrib.dat: File too large), exit code 101"),
            std::string::npos)
      << logOf(node);
  EXPECT_EQ(door.lineOutput().find("qrib:"), std::string::npos);
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

// ---- A local logon on a terminal whose type cannot be drawn on: TERM is
// named, not the terminal's absence.

struct TerminalType {
  const char* name;
  std::string term;  // empty: not set at all
  std::string problem;
};

const TerminalType terminalTypes[] = {
    {"Unset", "", "TERM is not set"},
    {"Dumb", "dumb", "TERM \"dumb\" cannot place the cursor"},
    {"UnknownToTerminfo", "no-such-terminal-type", "TERM \"no-such-terminal-type\" is unknown to terminfo"},
};

class LocalLogonTerminal : public ::testing::TestWithParam<TerminalType> {};

TEST_P(LocalLogonTerminal, NamesTerm) {
  const TerminalType& c = GetParam();
  NodeDirectory node;
  const std::string board = node.read("Qrib.dat");
  SessionOptions options;
  options.arguments = {node.config(), "/L"};
  options.workingDirectory = node.path().string();
  options.stderrToPipe = true;
  options.term = c.term;
  if (c.term.empty()) options.launcher = {"/usr/bin/env", "-u", "TERM"};
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  const std::string message = " ERROR: Local logon needs a terminal type that can place the cursor: " + c.problem +
                              " (set TERM to the terminal's type, such as xterm)!";
  EXPECT_EQ(door.errorOutput(), "qrib: " + c.problem + "; no local screen\n" + square + message + "\n");
  EXPECT_NE(logOf(node).find("setup failure: " + logQuoted(square + message) + "\n"), std::string::npos) << logOf(node);
  EXPECT_EQ(node.read("Qrib.dat"), board);
}

INSTANTIATE_TEST_SUITE_P(Types, LocalLogonTerminal, ::testing::ValuesIn(terminalTypes),
                         [](const auto& row) { return std::string(row.param.name); });

// A local visit the drop file asks for (connect rate 0) names TERM the same way.
TEST(BrokenNodes, LocalVisitOnADumbTerminalNamesTerm) {
  qrib_test::DoorSysCaller local;
  local.port = "COM0:";
  local.rate = "0";
  NodeDirectory node(local);
  SessionOptions options;
  options.arguments = {node.config()};
  options.workingDirectory = node.path().string();
  options.stderrToPipe = true;
  options.term = "dumb";
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(door.errorOutput(), "qrib: TERM \"dumb\" cannot place the cursor; no local screen\n" + square +
                                    " ERROR: A local visit (connect rate 0) needs a terminal type that can place the "
                                    "cursor: TERM \"dumb\" cannot place the cursor (set TERM to the terminal's type, "
                                    "such as xterm)!\n");
}

}  // namespace
