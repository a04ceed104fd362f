// The driver configuration file, the command line and the local logon.
#include "setup_fixture.h"

#include "driver/setup/command_line.h"
#include "driver/setup/config.h"
#include "driver/setup/local_logon.h"
#include "platform/keyboard.h"

namespace {

using namespace testing_setup;
namespace fake = platform::fake;

const std::string mark = "\xFE";

std::string doorSysFile(const std::string& port = "COM2:", const std::string& rate = "2400") {
  std::string bytes = port + "\r\n" + rate + "\r\n";
  for (int line = 3; line <= 38; ++line) bytes += (line == 10 ? std::string("Ann Smith") : std::string("1")) + "\r\n";
  return bytes;
}

class Config : public SetupTest {
 protected:
  // door.cfg in the node directory, naming that directory.
  std::string writeConfig(const std::string& type, const std::string& lockedRate = "0") {
    write("door.cfg", dosLines({type, dir().string(), "not used", "not used", lockedRate}));
    return file("door.cfg").string();
  }
};

TEST_F(Config, NoParameter) {
  expectFailure(door::readDriverConfig, mark + " ERROR: Config file name not specified on command line!",
                "Run 'qrib --help' for the ways to start the door.");
}

TEST_F(Config, MissingFileIsNamedAsTyped) {
  fake::setCommandLine({"no/such/Door.Cfg"});
  expectFailure(door::readDriverConfig, mark + " ERROR: Unable to open file 'no/such/Door.Cfg'!");
}

struct ConfigCase {
  const char* name;
  std::string bytes;
  std::string message;  // after the character 254; CFG for the file name as typed
  std::string dropFileDir = {};
  std::int32_t lockedRate = 0;
};

const ConfigCase configCases[] = {
    // An empty file: the directory becomes "\" and the type is empty.
    {"EmptyFile", "", " Error in configuration--invalid BBS type ''!", "\\"},
    {"LeadingBlank", dosLines({" GAP", "C:\\BBS"}), " Error in configuration--invalid BBS type ' GAP'!", "C:\\BBS\\"},
    {"TrailingBlank", dosLines({"gap ", "C:\\BBS\\"}), " Error in configuration--invalid BBS type 'GAP '!", "C:\\BBS\\"},
    {"UnknownTypeInCapitals", dosLines({"Wildcat\x84", "d"}), " Error in configuration--invalid BBS type 'WILDCAT\x84'!", "d/"},
    {"LockedRateWord", dosLines({"GAP", "C:\\BBS", "", "", "fast"}), " Error in configuration file 'CFG'!"},
    {"LockedRateDigitsAndLetters", dosLines({"GAP", "C:\\BBS", "", "", "19200bps"}), " Error in configuration file 'CFG'!"},
    // An empty fifth line takes the number from the line after it.
    {"LockedRateFromSixthLine", dosLines({"BBS?", "C:\\BBS", "", "", "", "38400"}),
     " Error in configuration--invalid BBS type 'BBS?'!", "C:\\BBS\\", 38400},
    {"LfOnlyLines", "BBS?\nC:\\BBS\nx\ny\n9600\n", " Error in configuration--invalid BBS type 'BBS?'!", "C:\\BBS\\", 9600},
    {"DirectoryOf255KeepsItsLength", dosLines({"BBS?", std::string(255, 'd')}),
     " Error in configuration--invalid BBS type 'BBS?'!", std::string(255, 'd')},
};

class ConfigFile : public SetupTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigFile, FailsWithItsMessage) {
  const ConfigCase& c = GetParam();
  write("door.cfg", c.bytes);
  const std::string typed = file("door.cfg").string();
  fake::setCommandLine({typed});
  std::string message = mark + c.message;
  if (const auto at = message.find("CFG"); at != std::string::npos) message.replace(at, 3, typed);
  expectFailure(door::readDriverConfig, message);
  if (!c.dropFileDir.empty()) {
    EXPECT_EQ(door::callerRecord().dropFileDir, c.dropFileDir);
  }
  EXPECT_EQ(door::callerRecord().lockedRate, c.lockedRate);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFile, ::testing::ValuesIn(configCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Each BBS type reads its own drop file, whatever the letter case of the type.
struct TypeCase {
  const char* type;
  const char* fileName;
  std::string bytes;
  const char* userName;
};

class BbsType : public Config, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BbsType, SelectsItsReader) {
  fake::setCommandLine({writeConfig(GetParam().type)});
  write(GetParam().fileName, GetParam().bytes);
  if (std::string(GetParam().fileName) == "PCBOARD.SYS") write("USERS", std::string(400, ' '));
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt) << consoleText(2);
  EXPECT_EQ(door::callerRecord().userName, GetParam().userName);
  EXPECT_EQ(door::callerRecord().dropFileDir, dropDir());
}

std::string pcboardSys() {
  std::string r(128, ' ');
  r[23] = 1;  // record 1 of USERS
  r[24] = 0;
  r.replace(84, 3, "PAT");
  r[125] = '0';
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Types, BbsType,
    ::testing::Values(TypeCase{"GAP", "DOOR.SYS", doorSysFile(), "Ann Smith"},
                      TypeCase{"gAp", "door.sys", doorSysFile(), "Ann Smith"},
                      TypeCase{"pcb", "PCBOARD.SYS", pcboardSys(), "PAT"},
                      TypeCase{"SF", "SFDOORS.DAT", dosLines({"1", "SF USER"}), "SF USER"},
                      TypeCase{"Rbbs", "DORINFO1.DEF", dosLines({"", "", "", "COM0", "0", "", "RB", "USER"}), "RB USER"},
                      TypeCase{"wc", "CALLINFO.BBS", dosLines({"WC USER"}), "WC USER"},
                      TypeCase{"TriBBS", "TRIBBS.SYS", dosLines({"1", "TRI USER"}), "TRI USER"},
                      TypeCase{"wwiv", "CHAIN.TXT", dosLines({"1", "alias", "WWIV USER"}), "WWIV USER"}),
    [](const auto& p) { return std::string(p.param.type); });

TEST_F(Config, SeparatorIsNotDoubled) {
  for (const std::string separator : {"\\", "/"}) {
    write("door.cfg", dosLines({"GAP", dir().string() + separator}));
    write("DOOR.SYS", doorSysFile());
    fake::setCommandLine({file("door.cfg").string()});
    ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
    EXPECT_EQ(door::callerRecord().dropFileDir, dir().string() + separator);
  }
}

// Messages name the drop file's path as the sysop wrote the directory: a
// Linux path with "/", a DOS path with "\\", letter case kept.
TEST_F(Config, MissingDropFileIsNamedAsTheDirectoryWasWritten) {
  fake::setCommandLine({writeConfig("GAP")});
  expectFailure(door::readDriverConfig, mark + " ERROR: " + dir().string() + "/DOOR.SYS not found!");
  write("door.cfg", dosLines({"GAP", "C:\\Bbs\\Node1", "", "", "0"}));
  door::resetCommandLine();
  fake::setCommandLine({file("door.cfg").string()});
  // The drive resolved (to a directory that has no Node1): the message as always.
  setenv("DOOR_DRIVE_C", dir().c_str(), 1);
  expectFailure(door::readDriverConfig, mark + " ERROR: C:\\Bbs\\Node1\\DOOR.SYS not found!");
  // No variable resolves C:: the message names the one to set.
  unsetenv("DOOR_DRIVE_C");
  door::resetCommandLine();
  fake::setCommandLine({file("door.cfg").string()});
  expectFailure(door::readDriverConfig, mark + " ERROR: C:\\Bbs\\Node1\\DOOR.SYS not found! (set DOOR_DRIVE_C to the "
                                               "directory C: stands for)");
}

TEST_F(Config, LockedRateLineAfterTheDropFile) {
  fake::setCommandLine({writeConfig("GAP", "19200")});
  write("DOOR.SYS", doorSysFile());
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::callerRecord().lockedRate, 19200);
  EXPECT_EQ(door::callerRecord().baudRate, 2400);
  EXPECT_EQ(testing_door::screenRow(1).substr(0, 31), mark + " Serial port locked at: 19200 ");
  EXPECT_EQ(platform::cursorRow(), 2);
  // Start-up clears the local screen, so the sysop finds it in the log too.
  EXPECT_EQ(fake::stderrText(), "\xE2\x96\xA0 Serial port locked at: 19200\n");
}

TEST_F(Config, LockedRateLineNotWrittenWhenTheDropFileFails) {
  fake::setCommandLine({writeConfig("GAP", "19200")});
  expectFailure(door::readDriverConfig, mark + " ERROR: " + dropDir() + "DOOR.SYS not found!");
  EXPECT_EQ(consoleText().find("locked"), std::string::npos);
}

TEST_F(Config, NoLockedRateNoLine) {
  fake::setCommandLine({writeConfig("GAP")});
  write("DOOR.SYS", doorSysFile());
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(consoleText(), std::string(80 * 23, ' '));
}

TEST_F(Config, ThirdParameterIsIgnored) {
  fake::setCommandLine({writeConfig("GAP"), "3", "whatever"});
  write("DOOR.SYS", doorSysFile());
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::callerRecord().userName, "Ann Smith");
}

// ---- the local logon

class LocalLogon : public Config {};

TEST_F(LocalLogon, AsksForTheNameAndLeavesTheRestAsAtStart) {
  // The type is not looked at, the directory gets no backslash and the
  // locked rate is not announced.
  write("door.cfg", dosLines({"nonsense", "C:\\BBS", "", "", "19200"}));
  fake::setCommandLine({file("door.cfg").string(), "/l"});
  fake::pressText("Ann Smith\r");
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  door::CallerRecord want;
  want.userName = "Ann Smith";
  want.dropFileDir = "C:\\BBS";
  want.lockedRate = 19200;
  expectRecord(door::callerRecord(), want);
  EXPECT_EQ(testing_door::screenRow(1).substr(0, 14), mark + " Local Logon ");
  EXPECT_EQ(testing_door::screenRow(2).substr(0, 36), mark + " Please enter your name: Ann Smith ");
  EXPECT_EQ(platform::cursorRow(), 3);
  EXPECT_EQ(consoleText().find("locked"), std::string::npos);
}

TEST_F(LocalLogon, ConfigurationMustStillReadWithoutError) {
  write("door.cfg", dosLines({"GAP", "C:\\BBS", "", "", "fast"}));
  fake::setCommandLine({file("door.cfg").string(), "/L"});
  fake::pressText("Ann\r");
  expectFailure(door::readDriverConfig, mark + " Error in configuration file '" + file("door.cfg").string() + "'!");
}

TEST_F(LocalLogon, EmptyLineAsksAgainBlanksAreAName) {
  fake::setCommandLine({writeConfig("GAP"), "/L"});
  fake::pressText("\r\r   \r");
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::callerRecord().userName, "   ");
  for (int row = 2; row <= 4; ++row)
    EXPECT_EQ(testing_door::screenRow(row).substr(0, 26), mark + " Please enter your name: ") << row;
}

TEST_F(LocalLogon, BackspaceEditsAndStopsAtTheStart) {
  fake::setCommandLine({writeConfig("GAP"), "/L"});
  fake::pressText("\b\bAnm\bn\r");
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::callerRecord().userName, "Ann");
  EXPECT_EQ(testing_door::screenRow(2).substr(26, 4), "Ann ");
}

TEST_F(LocalLogon, ExtendedAndControlKeysAreIgnored) {
  fake::setCommandLine({writeConfig("GAP"), "/L"});
  fake::pressText("A");
  fake::pressExtended(platform::scan::f1);
  fake::pressExtended(platform::scan::up);  // its scan code is 'H'
  fake::pressKeys({9, 27, 1});
  fake::pressText("n\x8e\r");  // code page 437 A-umlaut, as the keyboard gives it
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::callerRecord().userName, "An\x8e");
}

TEST_F(LocalLogon, LineHoldsAtMost255Bytes) {
  fake::setCommandLine({writeConfig("GAP"), "/L"});
  fake::pressText(std::string(300, 'x') + "\b\r");
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::callerRecord().userName, std::string(254, 'x'));
}

TEST_F(LocalLogon, WaitsBlockingUntilTheKeysCome) {
  fake::setCommandLine({writeConfig("GAP"), "/L"});
  fake::pressKeysAt(5000, {'B', 'o', 13});
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::callerRecord().userName, "Bo");
  EXPECT_GE(fake::nowMs(), 5000);
  // Blocked in the input wait, a second at a time, never spinning.
  EXPECT_GE(fake::waits().size(), 1u);
  EXPECT_LE(fake::waits().size(), 6u);
  for (int ms : fake::waits()) EXPECT_EQ(ms, door::logonWaitMs);
}

TEST_F(LocalLogon, HeadlessNobodyToAsk) {
  fake::setSysopTerminal(false);
  fake::setCommandLine({writeConfig("GAP"), "/L"});
  expectFailure(door::readDriverConfig, mark + " ERROR: Local logon needs a terminal on standard input and output!");
  EXPECT_EQ(door::callerRecord().userName, "");
}

}  // namespace
