// The sysop's messages under a standard-I/O launch, where the caller's
// terminal is the door's standard output and often its standard error too:
// the --check report and a setup failure reach the visit log, the caller sees
// one plain line at most. And the door's own directory (--dir) for a BBS that
// starts the door elsewhere.
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/node_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::Finished;
using qrib_test::LaunchedDoor;
using qrib_test::LaunchOptions;
using qrib_test::NodeDirectory;
using qrib_test::StandardFiles;

constexpr int stepMs = 10000;

// The visit log's lines, or none.
std::vector<std::string> logLines(const NodeDirectory& node) {
  std::vector<std::string> lines;
  if (!fs::exists(node.file("Qrib.log"))) return lines;
  const std::string bytes = node.read("Qrib.log");
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t end = bytes.find('\n', from);
    lines.push_back(bytes.substr(from, end - from));
    from = end == std::string::npos ? bytes.size() : end + 1;
  }
  return lines;
}

// Runs the door with the caller on a terminal as its standard input and
// output (and error, for callerTerminalEverywhere) to its end; what the
// caller's terminal received is in the door's received().
struct TerminalRun {
  int exitCode = LaunchedDoor::timedOut;
  std::string caller;
  std::string err;
};

TerminalRun runOnTerminal(const NodeDirectory& node, std::vector<std::string> arguments, StandardFiles files,
                          const fs::path& directory = {}) {
  LaunchOptions options;
  options.arguments = std::move(arguments);
  options.directory = directory.empty() ? node.path() : directory;
  options.standardFiles = files;
  LaunchedDoor door(options);
  TerminalRun run;
  run.exitCode = door.waitForExit(stepMs);
  // What the terminal still holds after the door has gone.
  door.waitForCaller("\x01never", 200);
  run.caller = door.received();
  run.err = door.err();
  return run;
}

Finished runWithPipes(const NodeDirectory& node, std::vector<std::string> arguments) {
  LaunchOptions options;
  options.arguments = std::move(arguments);
  options.directory = node.path();
  return qrib_test::runToEnd(options);
}

const std::string checkNotice = "qrib --check: the report is in the visit log.";

// The report where standard output is a pipe is the same, byte for byte, as
// the one that goes to standard error (a pipe) when standard output is the
// caller's terminal; the log has it as one line; the caller gets one plain
// line; nothing else is written.
TEST(CheckUnderAStandardIoLaunch, TheReportGoesToTheLogNotToTheCaller) {
  NodeDirectory node;
  const std::string boardBefore = node.read("Qrib.dat");
  const Finished piped = runWithPipes(node, {"--check", "--drop", "DOOR.SYS"});
  ASSERT_EQ(piped.exitCode, 0);
  ASSERT_EQ(piped.out.substr(0, 2), "{\n");
  EXPECT_EQ(piped.err, "");
  EXPECT_FALSE(fs::exists(node.file("Qrib.log")));

  for (const StandardFiles files : {StandardFiles::callerTerminal, StandardFiles::callerTerminalEverywhere}) {
    const bool errorApart = files == StandardFiles::callerTerminal;
    SCOPED_TRACE(errorApart ? "standard error a pipe" : "standard error the caller's terminal");
    fs::remove(node.file("Qrib.log"));
    const TerminalRun run = runOnTerminal(node, {"--check", "--drop", "DOOR.SYS"}, files);
    EXPECT_EQ(run.exitCode, 0);
    // One plain line (the terminal turns its line end into CR CR LF or keeps it).
    EXPECT_EQ(run.caller.find('{'), std::string::npos) << run.caller;
    EXPECT_EQ(run.caller.rfind(checkNotice, 0), 0u) << run.caller;
    EXPECT_LE(std::count(run.caller.begin(), run.caller.end(), '\n'), 1) << run.caller;
    EXPECT_EQ(run.err, errorApart ? piped.out : "");
    const std::vector<std::string> lines = logLines(node);
    ASSERT_EQ(lines.size(), 1u) << node.read("Qrib.log");
    const std::size_t at = lines[0].find(" node 0 check: report {\"userName\": \"Bob Caller\", ");
    EXPECT_NE(at, std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("\"line\": \"stdio\"}")) << lines[0];
  }
  EXPECT_EQ(node.read("Qrib.dat"), boardBefore);
}

// A setup failure and a malformed launch line: the log has the message, the
// caller one plain line and nothing of the message.
TEST(SetupFailureUnderAStandardIoLaunch, TheLogHasTheMessageTheCallerOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string logged;
  };
  const Case cases[] = {
      {"missing drop file", {"--drop", "nodes/DOOR.SYS"}, 0,
       "node ? setup failure: \"\xE2\x96\xA0 ERROR: nodes/DOOR.SYS not found!\""},
      {"check of a missing drop file", {"--check", "--drop", "nodes/DOOR.SYS"}, 0,
       "node ? check: setup failure: \"\xE2\x96\xA0 ERROR: nodes/DOOR.SYS not found!\""},
      {"usage error", {"--drop", "DOOR.SYS", "--dri", "x"}, 2, "node ? usage error: \"unknown option '--dri'\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeDirectory node;
    const TerminalRun run = runOnTerminal(node, c.arguments, StandardFiles::callerTerminalEverywhere);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.caller.rfind("The door cannot start just now; the sysop's log says why.", 0), 0u) << run.caller;
    EXPECT_EQ(run.caller.find("ERROR"), std::string::npos) << run.caller;
    EXPECT_EQ(run.caller.find("qrib"), std::string::npos) << run.caller;
    const std::vector<std::string> lines = logLines(node);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    // Not one line of the log says a check was a visit.
    for (const std::string& line : lines) EXPECT_EQ(line.find("check: visit ended"), std::string::npos) << line;
  }
}

// The same failure where standard error is the BBS's pipe: there, as before.
TEST(SetupFailureUnderAStandardIoLaunch, StandardErrorApartKeepsTheMessage) {
  NodeDirectory node;
  const TerminalRun run = runOnTerminal(node, {"--drop", "nodes/DOOR.SYS"}, StandardFiles::callerTerminal);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "\xE2\x96\xA0 ERROR: nodes/DOOR.SYS not found!\n");
  EXPECT_EQ(run.caller, "");
}

// A BBS that starts the door in its own directory, with the drop file's path
// relative to it: --dir makes the door's directory, where the entry is saved
// and the log written, and --check names it and its files.
class DoorDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bbs_.path() / "nodes" / "3");
    fs::copy_file(bbs_.file("DOOR.SYS"), bbs_.path() / "nodes" / "3" / "DOOR.SYS");
    fs::remove(bbs_.file("DOOR.SYS"));
    fs::remove(bbs_.file("Qrib.dat"));
  }
  NodeDirectory door_;  // the door's directory, with its board and screens
  NodeDirectory bbs_;   // where the BBS starts the door
};

TEST_F(DoorDirectory, VisitFromAnotherDirectorySavesInTheDoorsBoard) {
  const std::string before = door_.read("Qrib.dat");
  LaunchOptions options;
  options.arguments = {"--dir", door_.path().string(), "--drop", "nodes/3/DOOR.SYS"};
  options.directory = bbs_.path();
  options.standardFiles = StandardFiles::callerTerminal;
  LaunchedDoor door(options);
  ASSERT_TRUE(door.waitForCaller("\x1b[6n", stepMs)) << door.err();
  door.send("\x1b[1;1R");
  ASSERT_TRUE(door.waitForCaller("Do you wish to add to the Qrib? ", stepMs)) << door.received();
  door.send("y");
  ASSERT_TRUE(door.waitForCaller("Make your mark!", stepMs));
  for (const char* line : {"one", "two", "three", "four", "five"}) {
    door.send(std::string(line) + "\r");
    ASSERT_TRUE(door.waitForCaller(std::string(line) + "\x1b[0;37;40m\r\n", stepMs)) << line;
  }
  ASSERT_TRUE(door.waitForCaller("/n)", stepMs));
  door.send("\r");
  EXPECT_EQ(door.waitForExit(stepMs), 0) << door.err();
  EXPECT_EQ(door_.read("Qrib.dat"), before + "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nBob Caller\r\n");
  EXPECT_FALSE(fs::exists(bbs_.file("Qrib.dat")));
  EXPECT_FALSE(fs::exists(bbs_.file("Qrib.log")));
  const std::vector<std::string> lines = logLines(door_);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].ends_with("drop file \"nodes/3/DOOR.SYS\"")) << lines[0];
}

TEST_F(DoorDirectory, CheckNamesTheDirectoryAndItsFiles) {
  fs::remove(door_.file("title.asc"));
  LaunchOptions options;
  options.arguments = {"--check", "--dir", door_.path().string(), "--drop", "nodes/3/DOOR.SYS"};
  options.directory = bbs_.path();
  const Finished run = qrib_test::runToEnd(options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  \"directory\": \"" + fs::canonical(door_.path()).string() + "\",\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  \"doorFiles\": [{\"name\": \"qribs.cfg\", \"found\": true, \"why\": \"read\", "
                         "\"problem\": null}, {\"name\": \"title.ans\", \"found\": true, \"why\": \"found\", "
                         "\"problem\": null}, {\"name\": \"title.asc\", \"found\": false, \"why\": \"not found: a "
                         "caller without ANSI sees no title screen\", \"problem\": \"spoils the visit\"}, {\"name\": "
                         "\"Qrib.dat\", \"found\": true, \"why\": \"found: it can be listed and appended to\", "
                         "\"problem\": null}],\n  \"visitLog\": {\"name\": \"Qrib.log\", \"found\": false, \"why\": "
                         "\"not found: the first line logged creates it\", \"problem\": null},\n  \"verdict\": "
                         "\"spoiled: title.asc: not found: a caller without ANSI sees no title screen\",\n  \"line\": "
                         "\"stdio\"\n}\n"),
            std::string::npos)
      << run.out;
  // The check's own directory and the BBS's are left as they were.
  EXPECT_FALSE(fs::exists(door_.file("Qrib.log")));
  EXPECT_FALSE(fs::exists(bbs_.file("Qrib.log")));
}

// A dir line in the configuration file: the file is found where the door
// started; the drop-file directory on its line 2 is the door directory's.
TEST_F(DoorDirectory, DirLineOfTheConfigurationFile) {
  fs::copy_file(bbs_.path() / "nodes" / "3" / "DOOR.SYS", door_.file("DOOR.SYS"), fs::copy_options::overwrite_existing);
  bbs_.write("door.cfg", "GAP\r\n.\r\n\r\n\r\n0\r\ndir " + door_.path().string() + "\r\n");
  LaunchOptions options;
  options.arguments = {"--check", "door.cfg"};
  options.directory = bbs_.path();
  const Finished run = qrib_test::runToEnd(options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\"directory\": \"" + fs::canonical(door_.path()).string() + "\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"dropFileDir\": \"./\""), std::string::npos) << run.out;

  options.arguments = {"--check", "--dir", "no/such", "door.cfg"};
  const Finished missing = qrib_test::runToEnd(options);
  EXPECT_EQ(missing.err, "\xE2\x96\xA0 ERROR: Unable to enter the door's directory 'no/such'!\n");
  EXPECT_EQ(missing.out, "");
}

}  // namespace
