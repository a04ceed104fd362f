// Start-up's setup steps: the interrupt-line parameter, the first name, the
// choice of the caller's line, the whole start-up around them, and the
// --check report.
#include "setup_fixture.h"

#include "driver/serial/uart.h"
#include "driver/setup/local_logon.h"
#include "driver/supervise/caller_setup.h"
#include "driver/supervise/check.h"
#include "driver/supervise/lifecycle.h"

#include <cstdlib>
#include <utility>

namespace {

using namespace testing_setup;
namespace fake = platform::fake;

const std::string mark = "\xFE";

std::string doorSysFile(const std::string& port, const std::string& rate, const std::string& name = "Ann Smith") {
  std::string bytes = port + "\r\n" + rate + "\r\n";
  for (int line = 3; line <= 38; ++line) bytes += (line == 10 ? name : std::string("1")) + "\r\n";
  return bytes;
}

class Startup : public SetupTest {
 protected:
  void TearDown() override {
    for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4"}) unsetenv(name);
    SetupTest::TearDown();
  }
  // A GAP node: door.cfg and DOOR.SYS; returns the configuration's path.
  std::string gapNode(const std::string& port, const std::string& rate, const std::string& locked = "0") {
    write("door.cfg", dosLines({"GAP", dir().string(), "", "", locked}));
    write("DOOR.SYS", doorSysFile(port, rate));
    return file("door.cfg").string();
  }
};

struct IrqCase {
  const char* name;
  const char* parameter;
  int irq;  // -1: the invalid-IRQ failure
};

class IrqParameter : public Startup, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(IrqParameter, IsKeptOrRefused) {
  fake::setCommandLine({"door.cfg", GetParam().parameter});
  if (GetParam().irq < 0) {
    expectFailure(door::takeIrqParameter, mark + " ERROR: Invalid Nonstandard IRQ!");
  } else {
    ASSERT_EQ(endingOf(door::takeIrqParameter), std::nullopt);
    EXPECT_EQ(door::callerRecord().irqOverride, GetParam().irq);
  }
}

INSTANTIATE_TEST_SUITE_P(Parameters, IrqParameter,
                         ::testing::Values(IrqCase{"Five", "5", 5}, IrqCase{"Zero", "0", 0}, IrqCase{"Fifteen", "15", 15},
                                           IrqCase{"LeadingBlanks", "  7", 7}, IrqCase{"Hex", "$F", 15},
                                           IrqCase{"NotANumber", "5x", 0}, IrqCase{"LocalSwitch", "/L", 0},
                                           IrqCase{"Word", "irq", 0}, IrqCase{"Sixteen", "16", -1},
                                           IrqCase{"MinusOne", "-1", -1}, IrqCase{"HexSixteen", "$10", -1},
                                           IrqCase{"Beyond16Bits", "65541", -1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Startup, NoSecondParameterKeepsTheStandardLine) {
  fake::setCommandLine({"door.cfg"});
  door::takeIrqParameter();
  EXPECT_EQ(door::callerRecord().irqOverride, 0);
}

TEST_F(Startup, DropFileIsReadBeforeTheIrqIsChecked) {
  write("door.cfg", dosLines({"GAP", dir().string()}));
  fake::setCommandLine({file("door.cfg").string(), "16"});
  expectFailure(door::readCallerSetup, mark + " ERROR: " + dropDir() + "DOOR.SYS not found!");
}

struct NameCase {
  const char* name;
  const char* typed;
  const char* firstName;
};

class FirstName : public Startup, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FirstName, IsTheNameBeforeTheFirstBlank) {
  write("door.cfg", dosLines({"GAP", dir().string()}));
  fake::setCommandLine({file("door.cfg").string(), "/L"});
  fake::pressText(std::string(GetParam().typed) + "\r");
  ASSERT_EQ(endingOf(door::readCallerSetup), std::nullopt);
  EXPECT_EQ(door::callerRecord().userName, GetParam().typed);
  EXPECT_EQ(door::callerRecord().firstName, GetParam().firstName);
  EXPECT_EQ(door::callerRecord().irqOverride, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, FirstName,
                         ::testing::Values(NameCase{"OneWord", "Cher", "Cher"}, NameCase{"ThreeWords", "Ann Marie Smith", "Ann"},
                                           NameCase{"LeadingBlank", " Ann", ""}, NameCase{"TrailingBlank", "Bo ", "Bo"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the choice of the caller's line

struct LineCase {
  const char* name;
  const char* value;  // DOOR_COM2; nullptr: unset
  const char* line;   // nullptr: a setup failure naming the variable and value
};

class LineChoice : public Startup, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineChoice, NamesTheBackend) {
  if (GetParam().value != nullptr) setenv("DOOR_COM2", GetParam().value, 1);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.comPort = 2;
    caller.baudRate = 2400;
  });
  if (GetParam().line != nullptr) {
    std::string line;
    ASSERT_EQ(endingOf([&] { line = door::chooseCallerLine(); }), std::nullopt);
    EXPECT_EQ(line, GetParam().line);
    return;
  }
  EXPECT_EQ(endingOf([] { door::chooseCallerLine(); }), std::optional<int>(0));
  const std::string expectedStart = platform::cp437ToUtf8(mark + " ERROR: ");
  const std::string text = fake::stderrText();
  EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
  EXPECT_NE(text.find("DOOR_COM2"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().value), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "!\n");
}

INSTANTIATE_TEST_SUITE_P(Values, LineChoice,
                         ::testing::Values(LineCase{"Unset", nullptr, "stdio"}, LineCase{"Stdio", "stdio", "stdio"},
                                           LineCase{"Descriptor", "fd:5", "fd:5"},
                                           LineCase{"Device", "/dev/ttyS1", "/dev/ttyS1"},
                                           LineCase{"DescriptorWord", "fd:x", nullptr},
                                           LineCase{"NegativeDescriptor", "fd:-1", nullptr},
                                           LineCase{"RelativePath", "ttyS1", nullptr}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Startup, LocalVisitNeverLooksAtItsLine) {
  setenv("DOOR_COM1", "fd:x", 1);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.comPort = 1;  // a BBS's local logon: COM1 with rate 0
  });
  EXPECT_EQ(door::chooseCallerLine(), "local");
}

// ---- the whole start-up

TEST_F(Startup, RemoteVisitOpensItsLineAfterSetup) {
  fake::setCommandLine({gapNode("COM2:", "2400", "19200"), "5"});
  door::driverStartup();
  EXPECT_TRUE(fake::lineOpened());
  EXPECT_EQ(fake::linePort(), 2);
  EXPECT_EQ(door::callerRecord().irqOverride, 5);
  EXPECT_EQ(door::callerRecord().firstName, "Ann");
  EXPECT_EQ(door::callerRecord().baudRate, 2400);
  EXPECT_EQ(door::callerRecord().lockedRate, 19200);
}

TEST_F(Startup, RateZeroOpensNoLine) {
  fake::setCommandLine({gapNode("COM1:", "0")});
  door::driverStartup();
  EXPECT_FALSE(fake::lineOpened());
  EXPECT_EQ(fake::takeLineSent(), "");
}

TEST_F(Startup, InvalidIrqEndsBeforeTheLineIsOpened) {
  fake::setCommandLine({gapNode("COM2:", "2400"), "-1"});
  expectFailure(door::driverStartup, mark + " ERROR: Invalid Nonstandard IRQ!");
  EXPECT_FALSE(fake::lineOpened());
  EXPECT_EQ(fake::takeLineSent(), "");
  EXPECT_EQ(fake::exitHandlerRuns(), 1);
}

TEST_F(Startup, SetupFailureRunsTheExitHandlerOnce) {
  fake::setCommandLine({});
  expectFailure(door::driverStartup, mark + " ERROR: Config file name not specified on command line!",
                "Run 'qrib --help' for the ways to start the door.");
  EXPECT_EQ(fake::exitHandlerRuns(), 1);
  EXPECT_EQ(testing_door::screenRow(24), std::string(80, ' '));
  EXPECT_EQ(testing_door::screenRow(25), std::string(80, ' '));
}

// ---- --check

TEST_F(Startup, CheckReportsWithoutOpeningOrDrawing) {
  setenv("DOOR_COM2", "fd:7", 1);
  fake::setCommandLine({gapNode("COM2:", "9600"), "3"});
  const std::string report = door::runCheck(nullptr);
  EXPECT_FALSE(fake::lineOpened());
  EXPECT_EQ(testing_door::screenRow(24), std::string(80, ' '));  // no status line
  EXPECT_NE(report.find("\"userName\": \"Ann Smith\",\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\"baudRate\": 9600,\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\"irqOverride\": 3,\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\"line\": \"fd:7\"\n}"), std::string::npos) << report;
}

// With the log off there is no log to find wrong; a door that names no
// files of its own is ready when the log is.
TEST_F(Startup, CheckOfALogThatIsOff) {
  setenv("DOOR_COM2", "fd:7", 1);
  fake::setCommandLine({"--log", "off", gapNode("COM2:", "9600")});
  const std::string report = door::runCheck(nullptr);
  EXPECT_NE(report.find("  \"doorFiles\": [],\n  \"visitLog\": {\"name\": \"off\", \"found\": false, \"why\": "
                        "\"off: visits are not logged\", \"problem\": null},\n  \"verdict\": \"ready: nothing "
                        "found that would end or spoil a visit\",\n  \"line\": \"fd:7\"\n}"),
            std::string::npos)
      << report;
}

TEST_F(Startup, CheckOfALocalLogon) {
  write("door.cfg", dosLines({"GAP", "C:\\BBS"}));
  fake::setCommandLine({file("door.cfg").string(), "/L"});
  fake::pressText("Ann\r");
  const std::string report = door::runCheck(nullptr);
  EXPECT_NE(report.find("\"line\": \"local\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"dropFileDir\": \"C:\\\\BBS\","), std::string::npos) << report;
}

// The report of a record as it stands, from the driver's start state.
class CheckReport : public testing_door::DoorTest {};

TEST_F(CheckReport, EveryFieldUnderItsName) {
  door::CallerRecord r;
  r.userName = "A\"B\\C\x01\x1b\x7f\xe1\xfe";
  r.firstName = "A";
  r.doorTitle = "T";
  r.city = "\x81";
  r.phoneNumber = "\t\r\n";
  r.ansiEnabled = 0;
  r.securityLevel = -5;
  r.baudRate = 115200;
  r.minutesLeft = 90;
  r.lockedRate = 19200;
  r.dropFileDir = "C:\\BBS\\";
  r.alias = "al";
  r.errorCorrecting = 1;
  r.nodeNumber = 2;
  r.irqOverride = 7;
  r.comPort = 3;
  door::putSetting(*door::findSetting("charset"), "auto");
  r.commType = 2;
  r.commHandle = 7;
  EXPECT_EQ(door::callerRecordJson(r, "/dev/tty\xc3\xa9", true),
            "{\n"
            "  \"userName\": \"A\\\"B\\\\C\\u0001\\u001b\\u007f\xc3\x9f\xe2\x96\xa0\",\n"
            "  \"firstName\": \"A\",\n"
            "  \"doorTitle\": \"T\",\n"
            "  \"city\": \"\xc3\xbc\",\n"
            "  \"phoneNumber\": \"\\u0009\\u000d\\u000a\",\n"
            "  \"ansiEnabled\": 0,\n"
            "  \"securityLevel\": -5,\n"
            "  \"baudRate\": 115200,\n"
            "  \"minutesLeft\": 90,\n"
            "  \"lockedRate\": 19200,\n"
            "  \"dropFileDir\": \"C:\\\\BBS\\\\\",\n"
            "  \"alias\": \"al\",\n"
            "  \"errorCorrecting\": 1,\n"
            "  \"nodeNumber\": 2,\n"
            "  \"irqOverride\": 7,\n"
            "  \"comPort\": 3,\n"
            "  \"commType\": 2,\n"
            "  \"commHandle\": 7,\n"
            "  \"charset\": \"auto\",\n"
            "  \"telnet\": \"on\",\n"
            "  \"line\": \"/dev/tty\xc3\xa9\"\n"
            "}\n");
}

// A DOOR_COMn path may hold any bytes: what is not UTF-8 becomes U+FFFD, byte
// by byte, so the report stays JSON; well-formed characters stay as they are.
TEST_F(CheckReport, LineThatIsNotUtf8StaysJson) {
  const std::string bad = "\xef\xbf\xbd";
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/tty\xe9", "/dev/tty" + bad},              // Latin-1
      {"\x80x", bad + "x"},                               // a stray continuation byte
      {"\xc0\xaf", bad + bad},                            // overlong
      {"\xed\xa0\x80", bad + bad + bad},                  // a surrogate
      {"/dev/\xe2\x96", "/dev/" + bad + bad},             // cut short at the end
      {"\xf4\x90\x80\x80", bad + bad + bad + bad},        // past U+10FFFF
      {"\xf0\x9f\x98\x80\xc3\xa9", "\xf0\x9f\x98\x80\xc3\xa9"},  // well-formed
      {"a\"\x01", "a\\\"\\u0001"},                        // escapes still apply
  };
  for (const auto& [setting, shown] : cases) {
    const std::string report = door::callerRecordJson(door::CallerRecord{}, setting);
    EXPECT_EQ(report.substr(report.find("\"line\": ")), "\"line\": \"" + shown + "\"\n}\n") << setting;
  }
}

}  // namespace
