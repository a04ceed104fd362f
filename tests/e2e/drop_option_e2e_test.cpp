// The drop file named on the command line (--drop): its type from its name
// in any letter case, its directory as the drop-file directory, and a
// configuration file beside it that then gives only its settings and rate.
#include "tests/e2e/drop_file_bytes.h"
#include "tests/e2e/bbs_launch.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::Finished;
using qrib_test::LaunchOptions;

const std::string square = "\xE2\x96\xA0";

using qrib_test::dosLines;
using qrib_test::numberedLines;
using qrib_test::pcboardSys;
using qrib_test::usersFile;

struct NamedCase {
  const char* name;
  const char* fileOnDisk;
  const char* named;  // as the launch line names it
  std::string bytes;
  std::string expected;
};

const NamedCase namedCases[] = {
    {"DoorSys", "door.sys", "DOOR.SYS", numberedLines(38, {{1, "COM1:"}, {2, "2400"}, {10, "Gap User"}}),
     "\"userName\": \"Gap User\","},
    {"Door32Sys", "DOOR32.SYS", "door32.sys", dosLines({"2", "-1", "9600", "B", "1", "Dee Thirtytwo"}),
     "\"userName\": \"Dee Thirtytwo\","},
    {"DorinfoOfNode3", "dorinfo3.def", "DORINFO3.DEF",
     dosLines({"BBS", "SYSOP", "X", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", "TOWN", "1", "20", "30"}),
     "\"userName\": \"JOHN DOE\","},
    {"CallinfoBbs", "CALLINFO.BBS", "callinfo.bbs", numberedLines(35, {{1, "Wil Cat"}, {2, "4"}, {29, "COM1"}}),
     "\"userName\": \"Wil Cat\","},
    {"SfdoorsDat", "SFDOORS.DAT", "SfDoors.Dat", numberedLines(24, {{2, "Sam Fox"}, {5, "9600"}, {6, "1"}}),
     "\"userName\": \"Sam Fox\","},
    {"ChainTxt", "chain.txt", "CHAIN.TXT", numberedLines(21, {{2, "wolf"}, {3, "Walt Wolf"}}), "\"userName\": \"Walt Wolf\","},
    {"TribbsSys", "TRIBBS.SYS", "tribbs.sys", numberedLines(19, {{2, "Tri User"}, {12, "1"}, {13, "57600"}}),
     "\"userName\": \"Tri User\","},
    {"PcboardSysWithUsersBeside", "pcboard.sys", "PCBOARD.SYS", pcboardSys(), "\"city\": \"PCBTON\","},
};

class DropDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qrib-drop-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "node3");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void write(const fs::path& path, const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
  Finished run(const std::vector<std::string>& arguments) const {
    LaunchOptions options;
    options.arguments = arguments;
    options.directory = root_;
    return qrib_test::runToEnd(options);
  }
  fs::path root_;
};

class NamedDropFile : public DropDir, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(NamedDropFile, IsReadByItsName) {
  const NamedCase& c = GetParam();
  write(root_ / "node3" / c.fileOnDisk, c.bytes);
  write(root_ / "node3" / "users", usersFile());
  const std::string path = (root_ / "node3" / c.named).string();
  const Finished alone = run({"--check", "--drop", path});
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_EQ(alone.err, "");
  EXPECT_NE(alone.out.find("  " + c.expected + "\n"), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("\"dropFileDir\": \"" + (root_ / "node3").string() + "/\","), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("\"lockedRate\": 0,"), std::string::npos) << alone.out;
}

INSTANTIATE_TEST_SUITE_P(EveryName, NamedDropFile, ::testing::ValuesIn(namedCases),
                         [](const auto& p) { return std::string(p.param.name); });

// door.cfg beside --drop: its settings and locked rate apply, its type and
// directory are not used; the command line's settings win over its own.
TEST_F(DropDir, ConfigurationBesideTheDropFileGivesItsSettings) {
  write(root_ / "door.cfg", dosLines({"RBBS", "/nowhere", "", "", "19200", "telnet on", "line fd:7"}));
  write(root_ / "node3" / "door32.sys", dosLines({"2", "-1", "9600", "B", "1", "Dee Thirtytwo"}));
  const Finished run1 = run({"door.cfg", "--check", "--drop", "node3/door32.sys", "--line", "stdio"});
  EXPECT_EQ(run1.exitCode, 0);
  EXPECT_EQ(run1.err, square + " Serial port locked at: 19200\n");
  for (const std::string line : {"\"userName\": \"Dee Thirtytwo\",", "\"lockedRate\": 19200,", "\"dropFileDir\": \"node3/\",",
                                 "\"telnet\": \"on\",", "\"line\": \"stdio\""})
    EXPECT_NE(run1.out.find("  " + line + "\n"), std::string::npos) << line << "\n" << run1.out;
}

TEST_F(DropDir, BareNameIsInTheCurrentDirectory) {
  write(root_ / "Door32.Sys", dosLines({"2", "-1", "9600", "B", "1", "Dee Thirtytwo"}));
  const Finished here = run({"--check", "--drop", "door32.sys"});
  EXPECT_EQ(here.exitCode, 0) << here.err;
  EXPECT_NE(here.out.find("  \"dropFileDir\": \"./\",\n"), std::string::npos) << here.out;
}

TEST_F(DropDir, FailuresNameTheFile) {
  const std::string dir = (root_ / "node3").string();
  struct Failure {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Failure failures[] = {
      {{"--drop", dir + "/door32.sys"}, " ERROR: " + dir + "/DOOR32.SYS not found!"},
      {{"--check", "--drop", dir + "/exitinfo.bbs"},
       " ERROR: Drop file '" + dir +
           "/exitinfo.bbs' is none of DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT, "
           "TRIBBS.SYS, PCBOARD.SYS!"},
      {{"--check", "--drop", dir + "/dorinfo.def"},
       " ERROR: Drop file '" + dir +
           "/dorinfo.def' is none of DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT, "
           "TRIBBS.SYS, PCBOARD.SYS!"},
      {{"--check", "--drop", dir + "/dorinfo2.def"}, " ERROR: " + dir + "/DORINFO2.DEF not found!"},
  };
  for (const Failure& f : failures) {
    const Finished ended = run(f.arguments);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.err, square + f.message + "\n");
    EXPECT_EQ(ended.out, "");
  }
}

// A malformed command line is no visit: one line on standard error, code 2.
TEST_F(DropDir, DropWithoutItsValueIsAUsageError) {
  const Finished ended = run({"--check", "--drop"});
  EXPECT_EQ(ended.exitCode, 2);
  EXPECT_EQ(ended.err, "qrib: option '--drop' needs a value (qrib --help lists the options)\n");
  EXPECT_EQ(ended.out, "");
  const Finished badTelnet = run({"--drop", "door32.sys", "--telnet", "maybe"});
  EXPECT_EQ(badTelnet.exitCode, 2);
  EXPECT_EQ(std::count(badTelnet.err.begin(), badTelnet.err.end(), '\n'), 1);
}

TEST_F(DropDir, BadLineSettingIsASetupFailureNamingIt) {
  write(root_ / "door32.sys", dosLines({"2", "-1", "9600", "B", "1", "Dee"}));
  const Finished ended = run({"--check", "--drop", "door32.sys", "--line", "tcp:localhost"});
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_EQ(ended.err, square + " ERROR: Setting 'line' tcp:localhost is not tcp:HOST:PORT (a port 1 to 65535)!\n");
  EXPECT_EQ(ended.out, "");
}

TEST_F(DropDir, HelpListsEveryFormAndSetting) {
  const Finished help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text : {"CONFIG [/L | IRQ]", "--drop DROPFILE [CONFIG [IRQ]]", "--check", "--version", "--shell on|off",
                           "--drop VALUE", "--line VALUE  (default auto)", "--telnet on|off|auto  (default auto)",
                           "tcp:HOST:PORT", "unix:PATH", "DOOR32"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  std::size_t start = 0;
  while (start < help.out.size()) {
    const std::size_t end = help.out.find('\n', start);
    EXPECT_LE(end - start, 78u) << help.out.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
