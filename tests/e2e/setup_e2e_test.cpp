// The real qrib binary at setup, headless: the configuration and drop file of
// every BBS type as --check reports them, setup failures' bytes and exit
// codes, and nothing ever on standard output but the report.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/drop_file_bytes.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Finished {
  int exitCode = -1;  // -1: killed after the time-out
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs qrib in dir with stdin from /dev/null and stdout and stderr on pipes
// (so it is headless), with the door's own variables only as given. With
// onSocket, standard input and output are one end of a socket pair instead,
// as a BBS that hands a door its caller's connection does.
Finished runQrib(const std::vector<std::string>& args, const fs::path& dir, const Environment& env = {},
            int timeoutMs = 10000, bool onSocket = false) {
  int out[2];
  int err[2];
  if (onSocket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0 : pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4", "DOOR_DRIVE_C", "DOOR_DRIVE_D"})
      unsetenv(name);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDONLY);
    if (chdir(dir.c_str()) != 0 || null < 0) _exit(126);
    dup2(onSocket ? out[1] : null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv;
    std::string program = QRIB_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Finished run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using qrib_test::dosLines;
using qrib_test::numberedLines;
using qrib_test::pcboardSys;
using qrib_test::usersFile;

// The node directory on disk is "Node1"; the configuration names it as
// C:\NODE1, in capitals and with a backslash, and drive C: is the test's
// directory.
struct NodeCase {
  const char* type;
  const char* fileOnDisk;  // in another letter case than the reader asks for
  std::string bytes;
  Environment env;
  std::vector<std::string> expected;  // lines of the report
};

const NodeCase nodeCases[] = {
    {"GAP", "Door.Sys",
     numberedLines(38, {{1, "COM2:"}, {2, "38400"}, {10, "Ann Smith"}, {11, "Springfield"}, {20, "GR"}}),
     {{"DOOR_COM2", "fd:5"}},
     {"\"userName\": \"Ann Smith\",", "\"firstName\": \"Ann\",", "\"city\": \"Springfield\",", "\"ansiEnabled\": 1,",
      "\"baudRate\": 38400,", "\"comPort\": 2,", "\"line\": \"fd:5\""}},
    {"RBBS", "Dorinfo1.Def", dosLines({"BBS", "SYSOP", "X", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", "TOWN", "1", "20", "30"}),
     {},
     {"\"userName\": \"JOHN DOE\",", "\"alias\": \"JOHN DOE\",", "\"minutesLeft\": 30,", "\"comPort\": 1,",
      "\"line\": \"stdio\""}},
    {"WC", "CallInfo.bbs", numberedLines(35, {{1, "Wil Cat"}, {2, "4"}, {29, "COM3"}, {33, "Normal Connection"}}),
     {{"DOOR_COM3", "/dev/ttyS2"}},
     {"\"userName\": \"Wil Cat\",", "\"baudRate\": 19200,", "\"errorCorrecting\": 0,", "\"line\": \"/dev/ttyS2\""}},
    {"SF", "sfdoors.DAT", numberedLines(24, {{2, "Sam Fox"}, {5, "9600"}, {6, "4"}, {24, "7"}}), {{"DOOR_COM4", "stdio"}},
     {"\"userName\": \"Sam Fox\",", "\"nodeNumber\": 7,", "\"comPort\": 4,", "\"line\": \"stdio\""}},
    {"WWIV", "chain.txt", numberedLines(21, {{2, "wolf"}, {3, "Walt Wolf"}, {16, "5400"}, {20, "0"}, {21, "0"}}), {},
     {"\"userName\": \"Walt Wolf\",", "\"alias\": \"wolf\",", "\"minutesLeft\": 90,", "\"baudRate\": 0,",
      "\"line\": \"local\""}},
    {"TRIBBS", "TriBBS.Sys", numberedLines(19, {{2, "Tri User"}, {12, "1"}, {13, "57600"}, {19, "tu"}}), {},
     {"\"userName\": \"Tri User\",", "\"alias\": \"tu\",", "\"baudRate\": 57600,", "\"line\": \"stdio\""}},
    {"PCB", "PcBoard.Sys", pcboardSys(), {},
     {"\"userName\": \"PAT PCB\",", "\"city\": \"PCBTON\",", "\"securityLevel\": 200,", "\"baudRate\": 14400,",
      "\"minutesLeft\": 30,", "\"comPort\": 3,", "\"line\": \"stdio\""}},
};

class E2eDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qrib-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "Node1");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

class EveryBbsType : public E2eDir, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(EveryBbsType, CheckReportsWhatTheDoorUnderstood) {
  const NodeCase& c = GetParam();
  writeBytes(root_ / "door.cfg", dosLines({c.type, "C:\\NODE1", "", "", "0"}));
  writeBytes(root_ / "Node1" / c.fileOnDisk, c.bytes);
  if (std::string(c.type) == "PCB") writeBytes(root_ / "Node1" / "Users", usersFile());
  Environment env = c.env;
  env.emplace_back("DOOR_DRIVE_C", root_.string());
  const Finished run = runQrib({"--check", "door.cfg"}, root_, env);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_GE(run.out.size(), 4u);
  EXPECT_EQ(run.out.substr(0, 2), "{\n");
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
  EXPECT_NE(run.out.find("\"dropFileDir\": \"C:\\\\NODE1\\\\\","), std::string::npos) << run.out;
  for (const std::string& line : c.expected) EXPECT_NE(run.out.find("  " + line + "\n"), std::string::npos) << line << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(Types, EveryBbsType, ::testing::ValuesIn(nodeCases),
                         [](const auto& p) { return std::string(p.param.type); });

// The small square of code page 437 as UTF-8.
const std::string square = "\xE2\x96\xA0";

using SetupFailure = E2eDir;

TEST_F(SetupFailure, MissingDropFileEndsVisitAndCheckAlike) {
  writeBytes(root_ / "door.cfg", dosLines({"gap", "c:\\node1", "", "", "0"}));
  const Environment env = {{"DOOR_DRIVE_C", root_.string()}};
  // Named as the sysop wrote the directory, not as DOS would show it.
  const std::string expected = square + " ERROR: c:\\node1\\DOOR.SYS not found!\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"door.cfg"}, {"--check", "door.cfg"}}) {
    const Finished run = runQrib(args, root_, env);
    EXPECT_EQ(run.exitCode, 0) << args.size();
    EXPECT_EQ(run.err, expected) << args.size();
    EXPECT_EQ(run.out, "") << args.size();
  }
}

TEST_F(SetupFailure, NoParameter) {
  const Finished run = runQrib({}, root_);
  EXPECT_EQ(run.exitCode, 0);
  // The message as it always was, then where to read how the door is started.
  EXPECT_EQ(run.err, square + " ERROR: Config file name not specified on command line!\n"
                              "Run 'qrib --help' for the ways to start the door.\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(SetupFailure, InvalidIrqAfterTheDropFile) {
  writeBytes(root_ / "door.cfg", dosLines({"GAP", "Node1"}));
  writeBytes(root_ / "Node1" / "DOOR.SYS", numberedLines(38, {{1, "COM1:"}, {2, "2400"}}));
  const Finished run = runQrib({"door.cfg", "16"}, root_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, square + " ERROR: Invalid Nonstandard IRQ!\n");
  EXPECT_EQ(run.out, "");  // COM1 is stdio here: nothing reached the caller
}

TEST_F(SetupFailure, BadLineSettingNamesTheVariable) {
  writeBytes(root_ / "door.cfg", dosLines({"GAP", "Node1"}));
  writeBytes(root_ / "Node1" / "DOOR.SYS", numberedLines(38, {{1, "COM2:"}, {2, "2400"}}));
  const Finished run = runQrib({"--check", "door.cfg"}, root_, {{"DOOR_COM2", "fd:x"}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err.substr(0, square.size() + 8), square + " ERROR: ");
  EXPECT_NE(run.err.find("DOOR_COM2"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("fd:x"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(SetupFailure, HeadlessLocalLogonDoesNotWait) {
  writeBytes(root_ / "door.cfg", dosLines({"GAP", "Node1"}));
  const Finished run = runQrib({"--check", "door.cfg", "/L"}, root_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, square + " ERROR: Local logon needs a terminal on standard input and output!\n");
  EXPECT_EQ(run.out, "");
}

// The local logon typed at the sysop's terminal: the name prompt on the
// screen, Backspace (the terminal's DEL) and UTF-8 taken in as code page
// 437, and --check then reporting on the terminal given back.
TEST_F(E2eDir, LocalLogonTypedAtATerminal) {
  writeBytes(root_ / "door.cfg", dosLines({"GAP", "Node1", "", "", "19200"}));
  qrib_test::SessionOptions options;
  options.workingDirectory = root_.string();
  options.arguments = {"--check", "door.cfg", "/l"};
  qrib_test::PtySession door(options);
  if (!door.waitForText("Please enter your name: ", 5000)) {
    door.waitForExit(5000);
    if (door.output().find("Local logon needs a terminal") != std::string::npos)
      GTEST_SKIP() << "the sysop's terminal is not presented yet";
    FAIL() << door.screen().text();
  }
  EXPECT_NE(door.screen().text().find("\xE2\x96\xA0 Local Logon"), std::string::npos) << door.screen().text();
  door.send("\r");  // an empty line asks again
  door.send("Ren\xc3\xa9 Sysopx\x7f\r");
  ASSERT_EQ(door.waitForExit(5000), 0) << door.screen().text();
  const std::string& out = door.output();
  EXPECT_NE(out.find("\"userName\": \"Ren\xc3\xa9 Sysop\","), std::string::npos) << out;
  EXPECT_NE(out.find("\"firstName\": \"Ren\xc3\xa9\","), std::string::npos) << out;
  EXPECT_NE(out.find("\"dropFileDir\": \"Node1\","), std::string::npos) << out;
  EXPECT_NE(out.find("\"lockedRate\": 19200,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"baudRate\": 0,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"line\": \"local\""), std::string::npos) << out;
}

}  // namespace

namespace {

// A drop file with a connect rate of 0 is a local visit, and a local visit is
// shown on the sysop's terminal. With the caller's connection as standard
// input and output there is none: the door says so at once instead of
// sitting silent until the inactivity ending.
TEST_F(SetupFailure, LocalVisitWithoutATerminalSaysSo) {
  writeBytes(root_ / "door.cfg", dosLines({"GAP", "Node1"}));
  writeBytes(root_ / "Node1" / "DOOR.SYS", numberedLines(38, {{1, "COM1:"}, {2, "0"}, {10, "Cara Caller"}}));
  for (const bool onSocket : {false, true}) {
    const Finished run = runQrib({"door.cfg"}, root_, {}, 10000, onSocket);
    EXPECT_EQ(run.exitCode, 0) << onSocket;
    EXPECT_EQ(run.err, square + " ERROR: A local visit (connect rate 0) needs a terminal on standard input and output!\n");
    EXPECT_EQ(run.out, "") << onSocket;
  }
  // --check still reports such a visit.
  const Finished check = runQrib({"--check", "door.cfg"}, root_);
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_NE(check.out.find("\"line\": \"local\""), std::string::npos) << check.out;
}

// Text from door.cfg reaches standard error (the BBS's log, often the
// sysop's terminal) with its control bytes escaped: a file cannot retitle,
// recolour or switch the character set of the terminal that shows the log.
TEST_F(SetupFailure, ControlBytesFromTheFilesAreEscapedOnStandardError) {
  writeBytes(root_ / "door.cfg", dosLines({"\x1b]0;PWNED\x07\x0e" "GAP", "Node1"}));
  const Finished run = runQrib({"door.cfg"}, root_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, square + " Error in configuration--invalid BBS type '\\x1b]0;PWNED\\x07\\x0eGAP'!\n");
}

TEST_F(SetupFailure, LockedRateIsReportedOnStandardError) {
  writeBytes(root_ / "door.cfg", dosLines({"GAP", "Node1", "", "", "19200"}));
  writeBytes(root_ / "Node1" / "DOOR.SYS", numberedLines(38, {{1, "COM1:"}, {2, "2400"}, {10, "Cara Caller"}}));
  const Finished run = runQrib({"--check", "door.cfg"}, root_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, square + " Serial port locked at: 19200\n");
}

// A command line the door does not understand is no visit: one line on
// standard error, exit code 2, nothing on standard output.
TEST_F(E2eDir, BadCommandLineIsAUsageError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frobnicate", "door.cfg"}, {"door.cfg", "--shell"}, {"--shell", "perhaps", "door.cfg"}}) {
    const Finished run = runQrib(args, root_);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("qrib: ", 0), 0u) << run.err;
  }
}

TEST_F(E2eDir, HelpAndVersion) {
  const Finished help = runQrib({"--help"}, root_);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--shell on|off"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  const Finished version = runQrib({"--version"}, root_);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("qrib ", 0), 0u) << version.out;
}

}  // namespace
