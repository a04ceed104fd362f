// Settings: "name value" lines after the configuration file's fifth line,
// "--name value" on the command line (which wins), and the command line's
// other options.
#include "setup_fixture.h"

#include "driver/setup/command_line.h"
#include "driver/setup/config.h"
#include "driver/setup/door_identity.h"
#include "driver/setup/settings.h"
#include "driver/supervise/driver_state.h"
#include "driver/supervise/reset_driver.h"

namespace {

using namespace testing_setup;
namespace fake = platform::fake;

const std::string mark = "\xFE";

std::string doorSysFile() {
  std::string bytes = "COM1:\r\n2400\r\n";
  for (int line = 3; line <= 38; ++line) bytes += (line == 10 ? std::string("Ann Smith") : std::string("1")) + "\r\n";
  return bytes;
}

// ---- lines after the fifth

struct SettingLinesCase {
  const char* name;
  std::string lines;        // after the five lines
  std::string failure;      // empty: no failure; CFG stands for the file's name
  const char* shell = "";   // the value of "shell" afterwards
  bool given = false;
};

const SettingLinesCase settingLinesCases[] = {
    {"NoneGiven", "", "", "off", false},
    {"OnePerLine", "shell on\r\n", "", "on", true},
    {"AnyLetterCaseAndBlanks", "  SHELL \t On  \r\n", "", "on", true},
    {"LfOnlyLines", "shell on\n", "", "on", true},
    {"RemarksAndBlankLinesIgnored", "; a remark\r\n\r\n# another\r\n   \r\nshell on\r\n", "", "on", true},
    {"LaterLineWins", "shell on\r\nshell off\r\n", "", "off", true},
    {"EndMarkEndsTheSettings", "shell on\r\n\x1a" "bogus line\r\n", "", "on", true},
    {"UnknownNameNamesItsLine", "\r\nshel on\r\n", " ERROR: Unknown setting 'shel' in line 7 of configuration file 'CFG'!"},
    {"BadValueSaysWhatItTakes", "shell maybe\r\n",
     " ERROR: Setting 'shell' takes on|off, not 'maybe' in line 6 of configuration file 'CFG'!"},
    {"MissingValue", "shell\r\n", " ERROR: Setting 'shell' takes on|off, not '' in line 6 of configuration file 'CFG'!"},
};

class SettingLines : public SetupTest, public ::testing::WithParamInterface<SettingLinesCase> {};

TEST_P(SettingLines, AreReadAfterTheFifthLine) {
  const SettingLinesCase& c = GetParam();
  write("door.cfg", dosLines({"GAP", dir().string(), "", "", "0"}) + c.lines);
  write("DOOR.SYS", doorSysFile());
  const std::string typed = file("door.cfg").string();
  fake::setCommandLine({typed});
  if (!c.failure.empty()) {
    std::string message = mark + c.failure;
    message.replace(message.find("CFG"), 3, typed);
    expectFailure(door::readDriverConfig, message);
    return;
  }
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::settingValue("shell"), c.shell);
  EXPECT_EQ(door::settingGiven("shell"), c.given);
  EXPECT_EQ(door::callerRecord().userName, "Ann Smith");  // the drop file was still read
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingLines, ::testing::ValuesIn(settingLinesCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SetupTest, CommandLineSettingWinsOverTheFile) {
  write("door.cfg", dosLines({"GAP", dir().string(), "", "", "0", "shell on"}));
  write("DOOR.SYS", doorSysFile());
  fake::setCommandLine({"--shell", "OFF", file("door.cfg").string()});
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::settingValue("shell"), "off");
}

// ---- the command line

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  bool ok;
  door::CommandAction action = door::CommandAction::visit;
  std::vector<std::string> parameters = {};
  std::string error = {};
};

const CommandLineCase commandLineCases[] = {
    {"ConfigOnly", {"door.cfg"}, true, door::CommandAction::visit, {"door.cfg"}},
    {"LocalLogon", {"door.cfg", "/L"}, true, door::CommandAction::visit, {"door.cfg", "/L"}},
    {"CheckFirst", {"--check", "door.cfg", "5"}, true, door::CommandAction::check, {"door.cfg", "5"}},
    {"CheckAnywhere", {"door.cfg", "--check"}, true, door::CommandAction::check, {"door.cfg"}},
    {"SettingBeforeAndAfter", {"--shell", "on", "door.cfg", "--shell", "off"}, true, door::CommandAction::visit,
     {"door.cfg"}},
    {"HelpWinsOverCheck", {"--check", "--help"}, true, door::CommandAction::help},
    {"Version", {"--version"}, true, door::CommandAction::version},
    {"DoubleDashEndsOptions", {"--", "--shell"}, true, door::CommandAction::visit, {"--shell"}},
    {"WatchANode", {"--watch", "3"}, true, door::CommandAction::watch, {"3"}},
    {"WatchWithoutANode", {"--watch"}, true, door::CommandAction::watch},
    {"HelpWinsOverWatch", {"--watch", "--help"}, true, door::CommandAction::help},
    {"LogFileSetting", {"--log", "C:\\LOGS\\QRIB.LOG", "door.cfg"}, true, door::CommandAction::visit, {"door.cfg"}},
    {"UnknownOption", {"--shel", "on", "door.cfg"}, false, {}, {}, "unknown option '--shel'"},
    {"SettingWithoutValue", {"door.cfg", "--shell"}, false, {}, {}, "option '--shell' needs a value"},
    {"SettingWithBadValue", {"--shell", "yes", "door.cfg"}, false, {}, {}, "option '--shell' takes on|off, not 'yes'"},
};

class CommandLineParse : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineParse, TellsOptionsFromParameters) {
  const CommandLineCase& c = GetParam();
  door::CommandLine line;
  std::string error;
  ASSERT_EQ(door::parseCommandLine(c.arguments, line, error), c.ok) << error;
  if (!c.ok) {
    EXPECT_EQ(error, c.error);
    return;
  }
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.parameters, c.parameters);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineParse, ::testing::ValuesIn(commandLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SetupTest, MalformedCommandLineIsAUsageErrorNotAVisit) {
  fake::setCommandLine({"--bogus", "door.cfg"});
  EXPECT_EQ(endingOf(door::readDriverConfig), std::optional<int>(2));
  EXPECT_EQ(fake::stderrText(), "qrib: unknown option '--bogus' (qrib --help lists the options)\n");
  EXPECT_EQ(fake::bells(), 0);
}

TEST(Help, ListsEverySettingWithItsValuesAndDefault) {
  const std::string help = door::helpText();
  for (const door::SettingRule& rule : door::settingRules) {
    std::string entry = "--" + std::string(rule.name) + " " + std::string(rule.values.empty() ? "VALUE" : rule.values);
    if (!rule.defaultValue.empty()) entry += "  (default " + std::string(rule.defaultValue) + ")";
    EXPECT_NE(help.find(entry), std::string::npos) << rule.name;
  }
  for (const char* form : {"--check", "--help", "--version", "/L", "IRQ", "--watch [NODE]", "Ctrl+] detaches"})
    EXPECT_NE(help.find(form), std::string::npos) << form;
}

// ---- a door's own settings

door::DoorIdentity wallDoor() {
  door::DoorIdentity identity;
  identity.name = "wallsy";
  identity.logName = "wallsy.log";
  identity.settings = {{"wall", "", "WALL.TXT", "the file the lines are kept in"},
                       {"order", "newest|oldest", "newest", "which lines come first"}};
  return identity;
}

// A door of its own, whose identity the tests after it do not see.
class OwnDoor : public SetupTest {
 protected:
  void TearDown() override {
    door::setDoorIdentity({});
    SetupTest::TearDown();
  }
};

// The identity is setup's state like the settings made from it: taken and
// put back with the rest, forgotten by the reset.
TEST_F(OwnDoor, ItsSettingsAreTheDriversStateWithItsIdentity) {
  door::setDoorIdentity(wallDoor());
  write("door.cfg", dosLines({"GAP", dir().string(), "", "", "0", "ORDER Oldest", "wall first.txt"}));
  write("DOOR.SYS", doorSysFile());
  fake::setCommandLine({"--wall", "other.txt", file("door.cfg").string()});
  ASSERT_EQ(endingOf(door::readDriverConfig), std::nullopt);
  EXPECT_EQ(door::settingValue("wall"), "other.txt");
  EXPECT_EQ(door::settingValue("order"), "oldest");
  const door::DriverState taken = door::driverState();

  door::resetDriver();
  EXPECT_TRUE(door::doorIdentity() == door::DoorIdentity{}) << door::doorIdentity().name;
  EXPECT_FALSE(door::findSetting("wall").has_value());
  EXPECT_EQ(door::settingValue("order"), "");
  EXPECT_EQ(door::helpText().find("--wall"), std::string::npos);
  door::CommandLine line;
  std::string error;
  EXPECT_FALSE(door::parseCommandLine({"--wall", "x"}, line, error));
  EXPECT_EQ(error, "unknown option '--wall'");

  door::setDriverState(taken);
  EXPECT_EQ(door::doorIdentity().name, "wallsy");
  EXPECT_EQ(door::settingValue("wall"), "other.txt");
  EXPECT_EQ(door::settingValue("order"), "oldest");
  EXPECT_TRUE(door::settingGiven("wall"));
  const std::string help = door::helpText();
  EXPECT_NE(help.find("Settings of wallsy"), std::string::npos) << help;
  EXPECT_NE(help.find("--order newest|oldest  (default newest)"), std::string::npos) << help;
  EXPECT_NE(help.find("--log VALUE  (default wallsy.log)"), std::string::npos) << help;
  EXPECT_TRUE(door::parseCommandLine({"--ORDER", "NEWEST"}, line, error)) << error;
  EXPECT_EQ(line.settings, (std::vector<std::pair<std::string, std::string>>{{"order", "newest"}}));
}

}  // namespace
