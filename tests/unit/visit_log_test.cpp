// The visit log: the lines of whole visits, one table row per way a visit
// ends, and a log that is off or cannot be written.
#include "board_fixture.h"

#include "app/door_main.h"
#include "driver/setup/command_line.h"
#include "driver/setup/settings.h"
#include "driver/supervise/check.h"
#include "driver/supervise/lifecycle.h"
#include "driver/supervise/visit_log.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"

#include <sys/stat.h>

#include <cerrno>

#include <functional>
#include <vector>

namespace {

using namespace testing_board;
namespace fake = platform::fake;

// After the title (3 s of probing, 2 s of pause) and the listing.
constexpr std::int64_t afterTitleMs = 10000;
// Five short lines, each ended by CR. The key a script appends after them answers the save prompt:
// CR saves the entry, "n" declines it.
const std::string fiveLines = "one\rtwo\rthree\rfour\rfive\r";
// The date and time the fake clock gives, and its length.
constexpr std::size_t timestampLength = std::string_view("2000-01-01 12:00:00 ").size();

// Each row names just the fields that differ from an ordinary visit. Designated initializers must
// follow the order of declaration, so a new field has to keep the rows' order intact. With no
// script the caller stays silent.
struct LogCase {
  const char* name = "";
  std::string security = "10";
  std::string minutes = "30";
  std::string board = {};                 // Qrib.dat before the visit
  std::function<void()> script = {};      // keys, caller bytes, hang-ups
  std::function<void()> afterStart = {};  // run after start-up, before the visit
  bool dropFileMissing = false;
  int exitCode = 0;
  std::vector<std::string> lines = {};    // each log line begins so, in order
};

// An entry is six lines: five of text, then its author. Three of these plus the one the caller
// saves make four, which the trimming case expects to shrink by 3 to 1.
std::string entries(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "a\r\nb\r\nc\r\nd\r\ne\r\nAuthor " + std::to_string(i) + "\r\n";
  return bytes;
}

const std::string started =
    "node 7 visit started: caller \"Ann Caller\", alias \"Annie\", security 10, rate 2400, line \"stdio\", ANSI on, "
    "charset cp437, time left 30 min, drop file DOOR.SYS";

// GetParam works in the TEST_P alone; the TEST_F tests share the helpers and pass writeNode a
// LogCase of their own. The files and the command line must be in place before driverStartup runs,
// and logLines is read after the visit has ended.
class VisitLog : public BoardTest, public ::testing::WithParamInterface<LogCase> {
 protected:
  void SetUp() override {
    // The base runs first, because it turns logging off; the other way round its setting would
    // replace the one made below.
    BoardTest::SetUp();
    // The fixture keeps in-process visits from logging; these tests log to
    // the default file in their own directory.
    door::putSetting(*door::findSetting("log"), "Qrib.log");
  }

  // Builds a 38-line DOOR.SYS in which each line not named here is "0", and a door.cfg that points
  // to the current directory. It writes door.cfg and the command line anew on each call, so a test
  // that wants others must set them afterwards.
  void writeNode(const LogCase& c) const {
    std::string doorSys;
    for (int line = 1; line <= 38; ++line) {
      std::string text = "0";
      if (line == 1) text = "COM1:";
      if (line == 2) text = "2400";
      if (line == 4) text = "7";
      if (line == 10) text = "Ann Caller";
      if (line == 15) text = c.security;
      if (line == 19) text = c.minutes;
      if (line == 20) text = "GR";
      if (line == 36) text = "Annie";
      doorSys += text + "\r\n";
    }
    // A missing drop file is just not written. One left by an earlier call in the same test stays
    // and has to be removed by the caller.
    if (!c.dropFileMissing) writeBytes(dir / "DOOR.SYS", doorSys);
    // The drop file beside the board: a test's directory makes too long a
    // DOS path (79 characters at most).
    writeBytes(dir / "door.cfg", "GAP\r\n.\r\n\r\n\r\n0\r\n");
    // An empty board means no change: a Qrib.dat that is already there stays as it is.
    if (!c.board.empty()) setBoard(c.board);
    fake::setCommandLine({(dir / "door.cfg").string()});
  }

  // The log's lines without their date and time.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    const std::string bytes = readBytes(dir / "Qrib.log");
    std::size_t from = 0;
    while (from < bytes.size()) {
      const std::size_t end = bytes.find('\n', from);
      // This check does not end the test, so the code below must cope with a last line that has no
      // LF: substr then takes the rest of the bytes, and the loop ends at the size.
      EXPECT_NE(end, std::string::npos) << "a line without its end";
      const std::string line = bytes.substr(from, end - from);
      // Just the date is compared, since the fake clock moves on during a visit and the time
      // differs from line to line.
      EXPECT_EQ(line.substr(0, 11), "2000-01-01 ") << line;
      // The prefix is 20 characters long. Without the min, a shorter line would make substr throw
      // instead of failing the comparison.
      lines.push_back(line.substr(std::min(timestampLength, line.size())));
      from = end == std::string::npos ? bytes.size() : end + 1;
    }
    return lines;
  }
};

TEST_P(VisitLog, WholeVisitLogsItsEventsAndItsEnding) {
  const LogCase& c = GetParam();
  writeNode(c);
  // The script only schedules keys, bytes or a hang-up by the fake clock, so it has to run before
  // the visit that will meet them.
  if (c.script) c.script();
  // A visit finishes by ending the program, at times from within driverStartup, as in the setup
  // failure; afterStart and runDoor are then not reached. exitCodeOf turns that end into a value
  // the test can compare.
  const int code = exitCodeOf([&] {
    door::driverStartup();
    if (c.afterStart) c.afterStart();
    graffiti::runDoor(testing_board::visit());
  });
  EXPECT_EQ(code, c.exitCode);
  const std::vector<std::string> lines = logLines();
  // The counts must match before the loop, which indexes c.lines by the log's line number. It also
  // makes an extra or repeated event a failure.
  ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
  // Each expected text is compared as a prefix, so a row may stop before details it does not care
  // about.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]) << "line " << i + 1;
}

// Sends the bytes at 10 s, past the 5 s of probing and pause and the listing, so that they answer
// the add prompt and not something earlier.
void callerTypes(const std::string& keys) { fake::callerSendsAt(afterTitleMs, keys); }

// Two rows have a silent caller and differ in the time limit alone: with 30 minutes the inactivity
// limit comes first, with 1 minute the caller's time runs out first. The setup failure logs "node
// ?" because the node number comes from the drop file, which is missing there.
INSTANTIATE_TEST_SUITE_P(
    Endings, VisitLog,
    ::testing::Values(
        LogCase{.name = "EntrySaved",
                .script = [] { callerTypes("y" + fiveLines + "\r"); },
                .lines = {started, "node 7 entry saved: by \"Ann Caller\"",
                          "node 7 visit ended: visit completed, exit code 0"}},
        LogCase{.name = "EntrySavedAndBoardTrimmed",
                .board = entries(3),
                .script = [] { callerTypes("y" + fiveLines + "\r"); },
                .lines = {started, "node 7 entry saved: by \"Ann Caller\"", "node 7 board trimmed: 3 entries removed, 1 entry left",
                          "node 7 visit ended: visit completed, exit code 0"}},
        LogCase{.name = "DeclinedAtTheAddPrompt",
                .script = [] { callerTypes("n"); },
                .lines = {started, "node 7 entry declined: the caller did not add to the board",
                          "node 7 visit ended: visit completed, exit code 0"}},
        LogCase{.name = "DeclinedAtTheSavePrompt",
                .script = [] { callerTypes("y" + fiveLines + "n"); },
                .lines = {started, "node 7 entry declined: the caller did not save it",
                          "node 7 visit ended: visit completed, exit code 0"}},
        LogCase{.name = "BelowTheBoardsSecurity",
                .security = "-1",
                .lines = {"node 7 visit started: caller \"Ann Caller\", alias \"Annie\", security -1,",
                          "node 7 visit ended: caller below the board's security, exit code 0"}},
        LogCase{.name = "CarrierLoss",
                .script = [] { fake::hangUpAt(afterTitleMs); },
                .lines = {started, "node 7 visit ended: carrier loss, exit code 0"}},
        LogCase{.name = "Inactivity", .lines = {started, "node 7 visit ended: inactivity, exit code 0"}},
        LogCase{.name = "TimeUsedUp",
                .minutes = "1",
                .lines = {"node 7 visit started: caller \"Ann Caller\", alias \"Annie\", security 10, rate 2400,",
                          "node 7 visit ended: time used up, exit code 0"}},
        LogCase{.name = "SysopKeysAndQuit",
                .script =
                    [] {
                      using namespace platform::scan;
                      // A 0 announces an extended key and the scan code follows it. F7 raises 30
                      // minutes to 35 and F6 brings it back, Alt+D asks for the shell, F10 opens
                      // the chat, the plain 27 (Esc) closes it, and F9 quits.
                      fake::pressKeysAt(afterTitleMs, {0, f7, 0, f6, 0, altD, 0, f10, 27, 0, f9});
                    },
                .lines = {started, "node 7 sysop gave 5 minutes: time left 35 min",
                          "node 7 sysop took 5 minutes: time left 30 min", "node 7 sysop shell refused: the shell is off",
                          "node 7 sysop chat started", "node 7 sysop chat ended", "node 7 sysop quit (F9)",
                          "node 7 visit ended: sysop quit (F9), exit code 0"}},
        LogCase{.name = "CtrlBreak",
                .afterStart = [] { platform::ctrlBreak(); },
                .exitCode = 255,
                .lines = {started, "node 7 visit ended: Ctrl+Break, exit code 255"}},
        LogCase{.name = "RuntimeError",
                .afterStart = [] { platform::runtimeError(101); },
                .exitCode = 101,
                .lines = {started, "node 7 visit ended: runtime error 101, exit code 101"}},
        // Named: what failed and the system's reason for it, as the failed
        // call left it (a write that found the disk full).
        LogCase{.name = "RuntimeErrorNamingTheFile",
                .afterStart =
                    [] {
                      // The conversion does two jobs: it returns the DOS number, 101 here, and
                      // keeps the system's reason, which runtimeError then adds to the log line.
                      const int error = platform::dosErrorFromErrno(ENOSPC, platform::IoDirection::write);
                      platform::runtimeError(error, "writing", "Qrib.dat");
                    },
                .exitCode = 101,
                .lines = {started,
                          "node 7 visit ended: runtime error 101 (writing Qrib.dat: No space left on device), exit code 101"}},
        // A number no failed call gave: the DOS error's own text.
        LogCase{.name = "RuntimeErrorWithoutTheSystemsReason",
                .afterStart =
                    [] {
                      // The returned number is dropped on purpose. The kept reason belongs to 101,
                      // so an error 106 raised next must not be logged as a full disk.
                      platform::dosErrorFromErrno(ENOSPC, platform::IoDirection::write);
                      platform::runtimeError(106, "reading", "qribs.cfg");
                    },
                .exitCode = 106,
                .lines = {started, "node 7 visit ended: runtime error 106 (reading qribs.cfg: invalid numeric format), exit code 106"}},
        LogCase{.name = "SetupFailure",
                .dropFileMissing = true,
                .lines = {"node ? setup failure: \"\xE2\x96\xA0 ERROR: ./DOOR.SYS", "node ? visit ended: setup failure, exit code 0"}}),
    [](const auto& p) { return std::string(p.param.name); });

// CR, LF and ESC become \x0d, \x0a and \x1b; a quote and a backslash get a backslash in front. A
// raw LF would split one event into two log lines, and a bare quote would end the name early.
TEST_F(VisitLog, CallersNameIsOneLineWithItsControlBytesEscaped) {
  EXPECT_EQ(door::logQuoted("Ann\r\n\x1b[2J\"x\"\\"), "\"Ann\\x0d\\x0a\\x1b[2J\\\"x\\\"\\\\\"");
}

TEST_F(VisitLog, LogOffKeepsNoFile) {
  writeNode(LogCase{.name = "off"});
  // This replaces the file name that SetUp has just put, so it must come before driverStartup.
  door::putSetting(*door::findSetting("log"), "OFF");
  callerTypes("n");
  EXPECT_EQ(exitCodeOf([] {
              door::driverStartup();
              graffiti::runDoor(testing_board::visit());
            }),
            0);
  EXPECT_FALSE(fs::exists(dir / "Qrib.log"));
}

// The start names the drop file that was read on every launch form: the one
// the BBS type names, or the path the drop setting gave, as written.
TEST_F(VisitLog, StartNamesTheDropFileThatWasRead) {
  // The same caller and node as in writeNode's DOOR.SYS, so the two files can be told apart in the
  // log by the drop file's name alone.
  const std::string door32 = "2\r\n5\r\n2400\r\nBBS\r\n1\r\nAnn Caller\r\nAnnie\r\n10\r\n30\r\n1\r\n7\r\n";
  const std::string path = (dir / "DOOR32.SYS").string();
  const std::string config = (dir / "door.cfg").string();
  struct Case {
    const char* form;
    std::string configFile;  // door.cfg's bytes; empty: none
    std::vector<std::string> arguments;
    std::string named;
  };
  // A name that follows from the BBS type is logged bare; a path given by --drop or a drop line is
  // logged in quotes. The lower-case row finds DOOR32.SYS on disk, yet the log keeps the spelling
  // that was typed.
  const Case cases[] = {
      {"config file, DOOR32", "DOOR32\r\n.\r\n\r\n\r\n0\r\n", {config}, "drop file DOOR32.SYS"},
      {"config file, GAP", "GAP\r\n.\r\n\r\n\r\n0\r\n", {config}, "drop file DOOR.SYS"},
      {"--drop alone", "", {"--drop", path}, "drop file \"" + path + "\""},
      {"--drop relative, alone", "", {"--drop", "door32.sys"}, "drop file \"door32.sys\""},
      {"config file and --drop", "GAP\r\n.\r\n\r\n\r\n0\r\n", {"--drop", path, config},
       "drop file \"" + path + "\""},
      {"drop line in the config file", "GAP\r\n.\r\n\r\n\r\n0\r\ndrop DOOR32.SYS\r\n", {config},
       "drop file \"DOOR32.SYS\""},
      {"--dir and --drop", "", {"--dir", ".", "--drop", "DOOR32.SYS"}, "drop file \"DOOR32.SYS\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // The reset clears what the previous form left behind, the log setting included, which is why
    // that is put again right after it.
    testing_door::resetDoor();
    door::putSetting(*door::findSetting("log"), "Qrib.log");
    // With the old log gone, the first line read below is this form's own start line.
    fs::remove(dir / "Qrib.log");
    fs::remove(dir / "door.cfg");
    writeBytes(dir / "DOOR32.SYS", door32);
    // This also writes a GAP door.cfg and sets the command line, so both are replaced below.
    // DOOR.SYS stays beside DOOR32.SYS, so reading the wrong one would show.
    writeNode(LogCase{.name = "gap"});  // DOOR.SYS beside it
    if (c.configFile.empty())
      fs::remove(dir / "door.cfg");
    else
      writeBytes(dir / "door.cfg", c.configFile);
    fake::setCommandLine(c.arguments);
    door::resetCommandLine();
    // The -1 stands for a start-up that returned without ending the program. No visit is run, as
    // the start line is already written by then.
    EXPECT_EQ(exitCodeOf([] { door::driverStartup(); }), -1);
    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    // The drop file is the last item of the start line, so comparing the end is enough and also
    // catches anything added after the name.
    EXPECT_TRUE(lines[0].ends_with(c.named)) << lines[0];
  }
}

// --check writes no file: neither its report nor its setup failure is logged.
TEST_F(VisitLog, CheckKeepsNoLog) {
  writeNode(LogCase{.name = "check"});
  EXPECT_FALSE(door::runCheck(nullptr).empty());
  writeNode(LogCase{.name = "check", .dropFileMissing = true});
  // dropFileMissing only skips the writing, and the call at the top of this test has already made
  // DOOR.SYS. Without this removal the second check would succeed.
  fs::remove(dir / "DOOR.SYS");
  EXPECT_EQ(exitCodeOf([] { door::runCheck(nullptr); }), 0);
  EXPECT_FALSE(fs::exists(dir / "Qrib.log"));
}

TEST_F(VisitLog, LogSettingNamesAnotherFile) {
  writeNode(LogCase{.name = "elsewhere"});
  door::putSetting(*door::findSetting("log"), "logs/node7.log");
  // The test makes the directory itself, before start-up, so the log file is all the visit has to
  // create.
  fs::create_directory(dir / "logs");
  callerTypes("n");
  EXPECT_EQ(exitCodeOf([] {
              door::driverStartup();
              graffiti::runDoor(testing_board::visit());
            }),
            0);
  EXPECT_FALSE(fs::exists(dir / "Qrib.log"));
  EXPECT_NE(readBytes(dir / "logs/node7.log").find("visit ended: visit completed"), std::string::npos);
}

// A log that is a directory, a symbolic link or a FIFO is not written, and
// the visit goes on; standard error says so once.
TEST_F(VisitLog, LogThatCannotBeWrittenNeverStopsTheVisit) {
  // The three kinds run in one test, so each round has to undo what the last one left: the thing
  // in the log's place, the link's target and the board.
  for (const char* kind : {"directory", "symlink", "fifo"}) {
    SCOPED_TRACE(kind);
    testing_door::resetDoor();
    door::putSetting(*door::findSetting("log"), "Qrib.log");
    // remove_all is needed for the directory. For a symbolic link it removes the link and not what
    // it points to, so the target is deleted separately.
    fs::remove_all(dir / "Qrib.log");
    fs::remove(dir / "target");
    if (std::string(kind) == "directory") fs::create_directory(dir / "Qrib.log");
    if (std::string(kind) == "symlink") {
      writeBytes(dir / "target", "");
      fs::create_symlink(dir / "target", dir / "Qrib.log");
    }
    if (std::string(kind) == "fifo") {
      // Nobody reads this FIFO, so a plain open for writing would block and the visit would hang
      // instead of ending with code 0.
      ASSERT_EQ(mkfifo((dir / "Qrib.log").c_str(), 0600), 0);
    }
    writeNode(LogCase{.name = kind});
    callerTypes("y" + fiveLines + "\r");
    EXPECT_EQ(exitCodeOf([] {
                door::driverStartup();
                graffiti::runDoor(testing_board::visit());
              }),
              0);
    EXPECT_NE(board().find("Ann Caller"), std::string::npos) << "the entry was not saved";
    const std::string& errors = fake::stderrText();
    const std::string notice = "the visit log 'Qrib.log' cannot be written";
    ASSERT_NE(errors.find(notice), std::string::npos) << errors;
    // The second search starts one byte past the first hit, so it finds a repeat of the notice and
    // not the same one. A visit logs several events, and just one of them may complain.
    EXPECT_EQ(errors.find(notice, errors.find(notice) + 1), std::string::npos) << "said more than once: " << errors;
    if (std::string(kind) == "symlink") {
      // The target was created empty; a single byte in it would mean the log was written through
      // the link.
      EXPECT_EQ(readBytes(dir / "target"), "");
    }
    // Otherwise the next round would find the caller's name in this round's board and pass without
    // having saved anything.
    fs::remove(dir / "Qrib.dat");
  }
}

}  // namespace

namespace {

// The command line's log holds from the start: a configuration file that
// cannot be read is logged there, not in Qrib.log.
TEST_F(BoardTest, CommandLineLogHoldsForAFailureBeforeTheFileIsRead) {
  // This test uses BoardTest directly, so no log name is put beforehand and early.log can come
  // from the command line alone. The missing configuration file makes start-up end the program
  // with code 0, after the failure is logged.
  platform::fake::setCommandLine({"--log", "early.log", "missing.cfg"});
  EXPECT_EQ(exitCodeOf([] { door::driverStartup(); }), 0);
  EXPECT_TRUE(fs::exists(dir / "early.log"));
  EXPECT_FALSE(fs::exists(dir / "Qrib.log"));
}

}  // namespace
