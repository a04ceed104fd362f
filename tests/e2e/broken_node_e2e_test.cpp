// Nodes set up wrong, as a new sysop sets them up: a board the door may not
// write or that is immutable, a directory where the log should be, a word
// where qribs.cfg wants a number, a missing title screen, the door started
// in the wrong directory. Each through --check (what it reports, exit 0,
// nothing written) and through a real visit over a pseudo-terminal (what the
// caller gets, standard error, the log, the board, the exit code).
#include "tests/e2e/bbs_launch.h"
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::asNobody;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string closedBoard = "The wall of the Qrib takes no new marks just now.";
const std::string closingBanner = "The Qrib 5.3";

// Sets or clears a file's immutable (or append-only) attribute; "" or why it
// cannot be set.
std::string setAttribute(const fs::path& path, int attribute, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  int flags = 0;
  std::string failure;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    failure = std::string("FS_IOC_GETFLAGS: ") + std::strerror(errno);
  } else {
    flags = on ? flags | attribute : flags & ~attribute;
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) failure = std::string("FS_IOC_SETFLAGS: ") + std::strerror(errno);
  }
  close(fd);
  return failure;
}

std::string setImmutable(const fs::path& path, bool on) { return setAttribute(path, FS_IMMUTABLE_FL, on); }

// The node directory's files, names and bytes, to show nothing was written.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::directory_iterator(dir)) {
    const std::string name = item.path().filename().string();
    if (item.is_regular_file()) {
      files[name] = qrib_test::readFile(item.path());
    } else {
      files[name] = item.is_directory() ? "<directory>" : "<other>";
    }
  }
  return files;
}


enum class Visit {
  declines,         // the caller reaches the add question and says no
  takesNoEntry,     // the caller is told the board takes no entry, never asked
  endsWithError106  // the visit ends after the logon, Runtime error 106
};

struct BrokenNode {
  const char* name;
  // Breaks the node; "" when done, else why the case cannot be made here.
  std::function<std::string(NodeDirectory&, bool& runAsNobody)> breakIt;
  std::vector<std::string> reported;  // each in the --check report
  const char* verdict;                // the verdict's start
  Visit visit;
  std::string errorHas;  // in the visit's standard error ("" for nothing there)
  std::string logHas;    // in the visit's log
};

const BrokenNode brokenNodes[] = {
    {"UnwritableBoard",
     [](NodeDirectory& node, bool& runAsNobody) -> std::string {
       fs::permissions(node.file("Qrib.dat"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       if (geteuid() != 0) return "";
       // Root writes a file of mode 0444 anyway: the door runs as nobody.
       if (!fs::exists("/usr/bin/setpriv")) return "running as root, and no setpriv to run the door as nobody";
       runAsNobody = true;
       for (const fs::path& path : {node.path(), node.file("DOOR.SYS"), node.file("door.cfg")})
         if (chown(path.c_str(), 65534, 65534) != 0) return std::string("chown: ") + std::strerror(errno);
       return "";
     },
     {"{\"name\": \"Qrib.dat\", \"found\": true, \"why\": \"cannot be appended to: Permission denied: no caller can "
      "add an entry\", \"problem\": \"spoils the visit\"}"},
     "spoiled: Qrib.dat: cannot be appended to: Permission denied", Visit::takesNoEntry,
     "qrib: Qrib.dat cannot be appended to (Permission denied); no entry was offered\n",
     "entry not offered: Qrib.dat cannot be appended to: \"Permission denied\""},
    {"ImmutableBoard",
     [](NodeDirectory& node, bool&) -> std::string {
       const std::string failure = setImmutable(node.file("Qrib.dat"), true);
       return failure.empty() ? "" : "the immutable attribute cannot be set here (" + failure + ")";
     },
     {"{\"name\": \"Qrib.dat\", \"found\": true, \"why\": \"cannot be appended to: Operation not permitted: no "
      "caller can add an entry\", \"problem\": \"spoils the visit\"}"},
     "spoiled: Qrib.dat: cannot be appended to: Operation not permitted", Visit::takesNoEntry,
     "qrib: Qrib.dat cannot be appended to (Operation not permitted); no entry was offered\n",
     "entry not offered: Qrib.dat cannot be appended to: \"Operation not permitted\""},
    {"NoBoardYetInADirectoryThatTakesNoFile",
     [](NodeDirectory& node, bool&) -> std::string {
       fs::remove(node.file("Qrib.dat"));
       const std::string failure = setImmutable(node.path(), true);
       return failure.empty() ? "" : "the immutable attribute cannot be set here (" + failure + ")";
     },
     {"{\"name\": \"Qrib.dat\", \"found\": false, \"why\": \"not found; cannot be appended to: it does not exist, "
      "and its directory takes no new file: Operation not permitted: no caller can add an entry\", \"problem\": "
      "\"spoils the visit\"}"},
     "spoiled: Qrib.dat: not found; cannot be appended to", Visit::takesNoEntry,
     "qrib: Qrib.dat cannot be appended to (it does not exist, and its directory takes no new file: Operation not "
     "permitted); no entry was offered\n",
     ""},
    {"AppendOnlyBoard",
     [](NodeDirectory& node, bool&) -> std::string {
       std::string board;
       for (int entry = 1; entry <= 3; ++entry) board += "a\r\nb\r\nc\r\nd\r\ne\r\nAuthor\r\n";
       node.write("Qrib.dat", board);
       const std::string failure = setAttribute(node.file("Qrib.dat"), FS_APPEND_FL, true);
       return failure.empty() ? "" : "the append-only attribute cannot be set here (" + failure + ")";
     },
     {"{\"name\": \"Qrib.dat\", \"found\": true, \"why\": \"found: it is append-only: entries are saved, but the "
      "trim after a visit that listed three entries fails\", \"problem\": \"spoils the visit\"}"},
     "spoiled: Qrib.dat: found: it is append-only", Visit::declines, "", ""},
    {"DirectoryAsTheLog",
     [](NodeDirectory& node, bool&) -> std::string {
       fs::create_directory(node.file("Qrib.log"));
       return "";
     },
     {"\"visitLog\": {\"name\": \"Qrib.log\", \"found\": true, \"why\": \"cannot be written: Is a directory; "
      "visits would not be logged\", \"problem\": \"spoils the visit\"}",
      "{\"name\": \"Qrib.dat\", \"found\": true, \"why\": \"found: it can be listed and appended to\", \"problem\": "
      "null}"},
     "spoiled: Qrib.log: cannot be written: Is a directory", Visit::declines,
     "qrib: the visit log 'Qrib.log' cannot be written (Is a directory); the visit goes on without it\n", ""},
    {"WordInTheSettings",
     [](NodeDirectory& node, bool&) -> std::string {
       node.write("qribs.cfg", "11 entry text\r\n14\r\n9\r\nten  lowest security level\r\ntitle.ans\r\ntitle.asc\r\n");
       return "";
     },
     {"{\"name\": \"qribs.cfg\", \"found\": true, \"why\": \"line 4: 'ten' is not a number; every visit ends after "
      "the logon (Runtime error 106)\", \"problem\": \"ends the visit\"}",
      // The title screens' names come after the failure: unknown.
      "{\"name\": \"\", \"found\": false, \"why\": \"not named: qribs.cfg ends the visit before its name\", "
      "\"problem\": null}"},
     "fails: qribs.cfg: line 4: 'ten' is not a number", Visit::endsWithError106,
     "qrib: qribs.cfg line 4: 'ten' is not a number\nRuntime error 106\n",
     "settings not read: \"qribs.cfg line 4: 'ten' is not a number\""},
    {"MissingTitleScreen",
     [](NodeDirectory& node, bool&) -> std::string {
       fs::remove(node.file("title.ans"));
       return "";
     },
     {"{\"name\": \"title.ans\", \"found\": false, \"why\": \"not found: a caller with ANSI sees no title screen\", "
      "\"problem\": \"spoils the visit\"}"},
     "spoiled: title.ans: not found: a caller with ANSI sees no title screen", Visit::declines, "", ""},
    {"WrongDirectory",
     [](NodeDirectory& node, bool&) -> std::string {
       for (const char* name : {"qribs.cfg", "title.ans", "title.asc", "Qrib.dat"}) fs::remove(node.file(name));
       return "";
     },
     {"{\"name\": \"qribs.cfg\", \"found\": false, \"why\": \"not found: the built-in settings are used\", "
      "\"problem\": null}",
      "{\"name\": \"Qrib.dat\", \"found\": false, \"why\": \"not found: the first entry saved creates it\", "
      "\"problem\": null}",
      "; none of the door's files is in this directory: is it the door's? (see --dir)\""},
     "spoiled: title.ans: not found", Visit::declines, "", ""},
};

class BrokenNodeCase : public ::testing::TestWithParam<BrokenNode> {
 protected:
  void TearDown() override {
    // The board and the directory are left deletable whatever the case did.
    setImmutable(node_.path(), false);
    if (fs::exists(node_.file("Qrib.dat")))
      setAttribute(node_.file("Qrib.dat"), FS_IMMUTABLE_FL | FS_APPEND_FL, false);
  }

  // The case's node, or a skip with the reason it cannot be made here.
  bool broken() {
    const std::string cannot = GetParam().breakIt(node_, runAsNobody_);
    if (!cannot.empty()) {
      skipReason_ = cannot;
      return false;
    }
    return true;
  }

  SessionOptions options(std::vector<std::string> arguments) const {
    SessionOptions options = node_.overDevice();
    options.arguments = std::move(arguments);
    options.sysopTerminal = false;  // standard output and error on pipes of their own
    return runAsNobody_ ? asNobody(options) : options;
  }

  NodeDirectory node_;
  bool runAsNobody_ = false;
  std::string skipReason_;
};

TEST_P(BrokenNodeCase, CheckNamesTheProblemAndWritesNothing) {
  const BrokenNode& c = GetParam();
  if (!broken()) GTEST_SKIP() << skipReason_;
  const auto before = snapshot(node_.path());
  PtySession door(options({"--check", node_.config()}));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  const std::string& report = door.output();
  for (const std::string& part : c.reported) EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  EXPECT_NE(report.find(std::string("  \"verdict\": \"") + c.verdict), std::string::npos) << report;
  // The report's booleans and fields as before, the new ones before "line".
  EXPECT_NE(report.find("  \"telnet\": \"off\",\n  \"directory\": "), std::string::npos) << report;
  EXPECT_NE(report.find("\",\n  \"line\": \""), std::string::npos) << report;
  EXPECT_EQ(snapshot(node_.path()), before);
}

TEST_P(BrokenNodeCase, VisitEndsAsItShouldAndSaysWhy) {
  const BrokenNode& c = GetParam();
  if (!broken()) GTEST_SKIP() << skipReason_;
  const std::string board = fs::exists(node_.file("Qrib.dat")) ? node_.read("Qrib.dat") : "<none>";
  PtySession door(options({node_.config()}));
  int exitCode = 0;
  switch (c.visit) {
    case Visit::endsWithError106:
      exitCode = 106;
      break;
    case Visit::declines:
      ASSERT_TRUE(door.waitForLine("\x1b[6n", stepMs)) << door.errorOutput();
      door.sendToLine("\x1b[1;1R");
      ASSERT_TRUE(door.waitForLine(addPrompt, stepMs)) << door.lineOutput();
      door.sendToLine("n");
      break;
    case Visit::takesNoEntry:
      ASSERT_TRUE(door.waitForLine("\x1b[6n", stepMs)) << door.errorOutput();
      door.sendToLine("\x1b[1;1R");
      ASSERT_TRUE(door.waitForLine(closedBoard, stepMs)) << door.lineOutput();
      break;
  }
  EXPECT_EQ(door.waitForExit(stepMs), exitCode) << door.errorOutput();
  const std::string& caller = door.lineOutput();
  if (c.visit == Visit::takesNoEntry) {
    // One line, then the closing banner: the caller is never asked.
    EXPECT_EQ(caller.find(addPrompt), std::string::npos) << caller;
    EXPECT_EQ(caller.find("Make your mark!"), std::string::npos) << caller;
    const std::size_t told = caller.find(closedBoard);
    EXPECT_NE(caller.find(closingBanner, told), std::string::npos) << caller;
  }
  if (c.visit == Visit::endsWithError106) {
    // Nothing of the board reached the caller; the file is named to the sysop only.
    EXPECT_EQ(caller.find(addPrompt), std::string::npos) << caller;
    EXPECT_EQ(caller.find("qribs.cfg"), std::string::npos) << caller;
  }
  if (c.errorHas.empty()) {
    EXPECT_EQ(door.errorOutput(), "");
  } else {
    EXPECT_NE(door.errorOutput().find(c.errorHas), std::string::npos) << door.errorOutput();
  }
  if (!c.logHas.empty()) {
    ASSERT_TRUE(fs::is_regular_file(node_.file("Qrib.log")));
    EXPECT_NE(node_.read("Qrib.log").find(c.logHas), std::string::npos) << node_.read("Qrib.log");
  }
  EXPECT_EQ(fs::exists(node_.file("Qrib.dat")) ? node_.read("Qrib.dat") : "<none>", board);
}

INSTANTIATE_TEST_SUITE_P(Nodes, BrokenNodeCase, ::testing::ValuesIn(brokenNodes),
                         [](const auto& row) { return std::string(row.param.name); });

// Under a standard-I/O launch whose standard error is the caller's terminal
// too, the sysop's message goes to the log; the caller sees only the door's
// own line.
TEST(BrokenNodeUnderAStandardIoLaunch, TheLogHasTheReasonTheCallerOnlyTheDoorsLine) {
  struct Case {
    const char* name;
    std::function<void(NodeDirectory&)> breakIt;
    int exitCode;
    std::string callerHas;
    std::vector<std::string> logHas;
  };
  const Case cases[] = {
      {"BoardIsADirectory",
       [](NodeDirectory& node) {
         fs::remove(node.file("Qrib.dat"));
         fs::create_directory(node.file("Qrib.dat"));
       },
       0, closedBoard,
       {"entry not offered: Qrib.dat cannot be appended to: \"Is a directory\"",
        "message: \"Qrib.dat cannot be appended to (Is a directory); no entry was offered\""}},
      {"WordInTheSettings", [](NodeDirectory& node) { node.write("qribs.cfg", "9\r\n11\r\n13\r\nten\r\n"); }, 106,
       "",  // a runtime error is the sysop's: it is logged
       {"settings not read: \"qribs.cfg line 4: 'ten' is not a number\"",
        "message: \"qribs.cfg line 4: 'ten' is not a number\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeDirectory node;
    c.breakIt(node);
    qrib_test::LaunchOptions options;
    options.arguments = {"--drop", "DOOR.SYS"};
    options.directory = node.path();
    options.standardFiles = qrib_test::StandardFiles::callerTerminalEverywhere;
    qrib_test::LaunchedDoor door(options);
    if (c.exitCode == 0) {
      ASSERT_TRUE(door.waitForCaller("\x1b[6n", stepMs));
      door.send("\x1b[1;1R");
    }
    if (!c.callerHas.empty()) {
      ASSERT_TRUE(door.waitForCaller(c.callerHas, stepMs)) << door.received();
    }
    EXPECT_EQ(door.waitForExit(stepMs), c.exitCode);
    door.waitForCaller("\x01never", 200);  // what the terminal still holds
    EXPECT_EQ(door.received().find("qrib"), std::string::npos) << door.received();
    EXPECT_EQ(door.received().find(addPrompt), std::string::npos) << door.received();
    const std::string log = node.read("Qrib.log");
    for (const std::string& line : c.logHas) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

}  // namespace
