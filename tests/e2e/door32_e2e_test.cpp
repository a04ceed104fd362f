// DOOR32.SYS as the BBSes that write it on Linux write it, through the real
// binary's --check: every comm type and handle pair seen in practice with the
// descriptors the door then really has, CR LF and LF, time-left caps, short
// files and garbage in a number; and the drop file named on the command line.
#include "tests/e2e/bbs_launch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::Finished;
using qrib_test::LaunchOptions;

// The small square of code page 437 as UTF-8: every setup message begins with it.
const std::string square = "\xE2\x96\xA0";

std::string lines(const std::vector<std::string>& texts, const std::string& end) {
  std::string bytes;
  for (const std::string& text : texts) bytes += text + end;
  return bytes;
}

// Eleven lines: comm type, handle, rate, BBS, record, name, alias, security,
// minutes, emulation, node.
std::vector<std::string> door32(const std::string& type, const std::string& handle, const std::string& rate = "38400",
                                const std::string& minutes = "45") {
  return {type, handle, rate, "Some BBS 1.0", "12", "Ann Smith", "annie", "50", minutes, "1", "3"};
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qrib-d32-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void write(const std::string& name, const std::string& bytes) const { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  fs::path dir_;
};

// What the descriptor named in the file is when the door starts.
enum class Handed { nothing, streamSocket, terminal, regularFile };

struct Door32Case {
  const char* name;
  std::string file;                   // door32.sys as the BBS writes it
  Handed handed;                      // at descriptor 5
  std::vector<std::string> extra;     // more arguments
  qrib_test::Environment environment;
  std::vector<std::string> expected;  // lines of the report
};

const Door32Case door32Cases[] = {
    {"SynchronetNativeMinusOneLf", lines(door32("0", "-1", "38400", "546"), "\n"), Handed::nothing, {}, {},
     {"\"userName\": \"Ann Smith\",", "\"firstName\": \"Ann\",", "\"alias\": \"annie\",", "\"securityLevel\": 50,",
      "\"minutesLeft\": 546,", "\"ansiEnabled\": 1,", "\"baudRate\": 38400,", "\"nodeNumber\": 3,", "\"city\": \"\",",
      "\"phoneNumber\": \"\",", "\"comPort\": 1,", "\"commType\": 0,", "\"commHandle\": -1,", "\"telnet\": \"off\",",
      "\"line\": \"stdio\""}},
    {"MysticZeroZeroCrLf", lines(door32("0", "0"), "\r\n"), Handed::nothing, {}, {},
     {"\"userName\": \"Ann Smith\",", "\"commHandle\": 0,", "\"telnet\": \"off\",", "\"line\": \"stdio\""}},
    {"WwivZeroWithASocket", lines(door32("0", "5"), "\n"), Handed::streamSocket, {}, {},
     {"\"commType\": 0,", "\"commHandle\": 5,", "\"telnet\": \"off\",", "\"line\": \"fd:5\""}},
    {"EnigmaTwoMinusOne", lines(door32("2", "-1"), "\r\n"), Handed::nothing, {}, {},
     {"\"commType\": 2,", "\"telnet\": \"off\",", "\"line\": \"stdio\""}},
    {"MysticTwoZero", lines(door32("2", "0"), "\r\n"), Handed::nothing, {}, {},
     {"\"commType\": 2,", "\"commHandle\": 0,", "\"telnet\": \"off\",", "\"line\": \"stdio\""}},
    {"RawTelnetSocket", lines(door32("2", "5"), "\r\n"), Handed::streamSocket, {}, {},
     {"\"commHandle\": 5,", "\"telnet\": \"on\",", "\"line\": \"fd:5\""}},
    {"PlainSocketWithTelnetOff", lines(door32("2", "5"), "\n"), Handed::streamSocket, {"--telnet", "off"}, {},
     {"\"telnet\": \"off\",", "\"line\": \"fd:5\""}},
    {"TerminalHandle", lines(door32("2", "5"), "\r\n"), Handed::terminal, {}, {},
     {"\"commHandle\": 5,", "\"telnet\": \"off\",", "\"line\": \"fd:5\""}},
    {"HandleNotOpen", lines(door32("2", "5"), "\r\n"), Handed::nothing, {}, {},
     {"\"commHandle\": 5,", "\"telnet\": \"off\",", "\"line\": \"stdio\""}},
    {"HandleIsAFile", lines(door32("2", "5"), "\r\n"), Handed::regularFile, {}, {},
     {"\"telnet\": \"off\",", "\"line\": \"stdio\""}},
    {"LineSettingWins", lines(door32("2", "5"), "\r\n"), Handed::streamSocket, {"--line", "tcp:127.0.0.1:2323"}, {},
     {"\"telnet\": \"off\",", "\"line\": \"tcp:127.0.0.1:2323\""}},
    {"DoorComWinsOverTheHandle", lines(door32("2", "5"), "\r\n"), Handed::streamSocket, {}, {{"DOOR_COM1", "/dev/ttyS1"}},
     {"\"line\": \"/dev/ttyS1\""}},
    {"TimeCap32767", lines(door32("2", "-1", "38400", "32767"), "\n"), Handed::nothing, {}, {}, {"\"minutesLeft\": 32767,"}},
    {"TimeBeyond16Bits", lines(door32("2", "-1", "38400", "1000000"), "\n"), Handed::nothing, {}, {},
     {"\"minutesLeft\": 32767,"}},
    {"RateZeroIsLocal", lines(door32("1", "-1", "0"), "\r\n"), Handed::nothing, {}, {},
     {"\"baudRate\": 0,", "\"comPort\": 0,", "\"line\": \"local\""}},
    {"EmulationAsciiIsAnsiOff",
     lines({"2", "-1", "9600", "BBS", "1", "Bo", "bo", "10", "20", "0", "1"}, "\r\n"), Handed::nothing, {}, {},
     {"\"ansiEnabled\": 0,", "\"firstName\": \"Bo\","}},
    {"LinesAfterTheSixthMissing", lines({"2", "-1", "9600", "BBS", "1", "Cy Young"}, "\n"), Handed::nothing, {}, {},
     {"\"userName\": \"Cy Young\",", "\"alias\": \"\",", "\"securityLevel\": 0,", "\"minutesLeft\": 0,",
      "\"ansiEnabled\": 0,", "\"nodeNumber\": 0,"}},
};

class Door32Check : public TempDir, public ::testing::WithParamInterface<Door32Case> {};

// Each case twice: named by --drop, and through door.cfg's type DOOR32.
TEST_P(Door32Check, ReportsWhatTheDoorUnderstood) {
  const Door32Case& c = GetParam();
  write("door32.sys", c.file);
  write("door.cfg", "door32\r\n" + dir_.string() + "\r\n\r\n\r\n0\r\n");
  int descriptor = -1;
  int other = -1;
  if (c.handed == Handed::streamSocket) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    descriptor = pair[0];
    other = pair[1];
  } else if (c.handed == Handed::terminal) {
    descriptor = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(grantpt(descriptor), 0);
    ASSERT_EQ(unlockpt(descriptor), 0);
    other = descriptor;
    descriptor = open(ptsname(descriptor), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
  } else if (c.handed == Handed::regularFile) {
    descriptor = open((dir_ / "door.cfg").c_str(), O_RDONLY | O_CLOEXEC);
  }
  for (const bool named : {true, false}) {
    LaunchOptions options;
    options.arguments = {"--check"};
    if (named)
      options.arguments.insert(options.arguments.end(), {"--drop", (dir_ / "door32.sys").string()});
    else
      options.arguments.push_back("door.cfg");
    options.arguments.insert(options.arguments.end(), c.extra.begin(), c.extra.end());
    options.directory = dir_;
    options.environment = c.environment;
    if (descriptor >= 0) options.inherited = {{descriptor, 5}};
    const Finished run = qrib_test::runToEnd(options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\"dropFileDir\": \"" + dir_.string() + "/\","), std::string::npos) << run.out;
    for (const std::string& line : c.expected)
      EXPECT_NE(run.out.find("  " + line + "\n"), std::string::npos) << (named ? "--drop: " : "door.cfg: ") << line << "\n" << run.out;
  }
  for (int fd : {descriptor, other})
    if (fd >= 0) close(fd);
}

INSTANTIATE_TEST_SUITE_P(AsBbsesWriteIt, Door32Check, ::testing::ValuesIn(door32Cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct FailureCase {
  const char* name;
  std::string file;  // empty: no file
  std::string message;
};

const FailureCase failureCases[] = {
    {"FiveLinesNoName", lines({"2", "-1", "9600", "BBS", "1"}, "\r\n"), " ERROR reading from file: DIR/DOOR32.SYS!"},
    {"EmptyFile", "", " ERROR reading from file: DIR/DOOR32.SYS!"},
    {"GarbageInTheSecurity", lines({"2", "-1", "9600", "BBS", "1", "Ann", "a", "5O", "30", "1", "1"}, "\r\n"),
     " ERROR reading from file: DIR/DOOR32.SYS!"},
    {"GarbageInTheHandle", lines({"2", "x5", "9600", "BBS", "1", "Ann", "a", "50", "30", "1", "1"}, "\n"),
     " ERROR reading from file: DIR/DOOR32.SYS!"},
    {"RateOverflowing32Bits", lines({"2", "-1", "99999999999", "BBS", "1", "Ann", "a", "50", "30", "1", "1"}, "\n"),
     " ERROR reading from file: DIR/DOOR32.SYS!"},
};

class Door32Failure : public TempDir, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Door32Failure, EndsTheSetupAsTheOtherReadersDo) {
  const FailureCase& c = GetParam();
  write("door32.sys", c.file);
  std::string message = c.message;
  message.replace(message.find("DIR"), 3, dir_.string());
  for (const std::string& action : {std::string("--check"), std::string("--telnet")}) {
    LaunchOptions options;
    options.arguments = {"--drop", (dir_ / "door32.sys").string()};
    if (action == "--check")
      options.arguments.push_back(action);
    else
      options.arguments.insert(options.arguments.end(), {"--telnet", "auto"});
    options.directory = dir_;
    const Finished run = qrib_test::runToEnd(options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, square + message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Door32Failure, ::testing::ValuesIn(failureCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
