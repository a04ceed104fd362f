// The six text drop files: every field of every format from a full fixture,
// then the edge cases of each format, each as a file the test writes.
#include "setup_fixture.h"

#include "driver/setup/drop_readers.h"

#include <map>
#include <vector>

namespace {

using namespace testing_setup;
using door::CallerRecord;

// A drop file of n lines: the given lines, "-" for the others, each ended
// with the line end given.
std::string dropLines(int n, const std::map<int, std::string>& lines, const std::string& end = "\r\n") {
  std::string bytes;
  for (int line = 1; line <= n; ++line) {
    const auto it = lines.find(line);
    bytes += (it == lines.end() ? std::string("-") : it->second) + end;
  }
  return bytes;
}

std::map<int, std::string> with(std::map<int, std::string> lines, const std::map<int, std::string>& changes) {
  for (const auto& [line, text] : changes) lines[line] = text;
  return lines;
}

const std::map<int, std::string> doorSys = {
    {1, "COM2:"},       {2, "2400"},     {3, "8"},        {4, "3"},   {9, "C:\\BBS"},
    {10, "John Doe"},   {11, "Springfield, IL"},          {12, "555-1234"}, {13, "555-9999"},
    {14, "SECRET"},     {15, "100"},     {16, "12"},      {18, "3600"}, {19, "45"},
    {20, "GR"},         {36, "Johnny"},  {38, "Y"},
};
const std::map<int, std::string> dorinfo = {
    {1, "THE BBS"}, {2, "SYSOP"}, {3, "NAME"}, {4, "COM1"},        {5, "9600 BAUD,N,8,1"}, {6, "0"},
    {7, "JOHN"},    {8, "DOE"},   {9, "Springfield"}, {10, "1"}, {11, "50"},             {12, "30"},
};
const std::map<int, std::string> callinfo = {
    {1, "Jane Roe"}, {2, "3"},         {3, "Shelbyville"}, {4, "20"},   {5, "25"},
    {6, "COLOR"},    {17, "555-0000"}, {29, "COM2"},       {33, "MNP/ARQ"}, {35, "4"},
};
const std::map<int, std::string> sfdoors = {
    {1, "7"},     {2, "Sam Fox"}, {5, "14400"}, {6, "3"},    {7, "50"},
    {10, "TRUE"}, {11, "99"},     {21, "TRUE"}, {24, "2"},
};
const std::map<int, std::string> chain = {
    {1, "7"}, {2, "wolf"}, {3, "Walter Wolf"}, {11, "80"}, {14, "1"}, {16, "5400"}, {20, "2400"}, {21, "1"},
};
const std::map<int, std::string> tribbs = {
    {1, "7"},  {2, "Tina Tri"}, {4, "30"}, {6, "Y"}, {7, "40"}, {11, "5"},
    {12, "2"}, {13, "28800"},   {16, "Y"}, {19, "tt"},
};

struct Format {
  const char* fileName;
  void (*reader)();
  int lines;
  const std::map<int, std::string>* full;
  CallerRecord (*fullRecord)();
};

CallerRecord doorSysRecord() {
  CallerRecord r;
  r.comPort = 2;
  r.baudRate = 2400;
  r.nodeNumber = 3;
  r.userName = "John Doe";
  r.city = "Springfield, IL";
  r.phoneNumber = "555-1234";
  r.securityLevel = 100;
  r.minutesLeft = 45;
  r.ansiEnabled = 1;
  r.alias = "Johnny";
  r.errorCorrecting = 1;
  return r;
}
CallerRecord dorinfoRecord() {
  CallerRecord r;
  r.comPort = 1;
  r.baudRate = 9600;
  r.userName = r.alias = "JOHN DOE";
  r.city = "Springfield";
  r.ansiEnabled = 1;
  r.securityLevel = 50;
  r.minutesLeft = 30;
  return r;
}
CallerRecord callinfoRecord() {
  CallerRecord r;
  r.userName = r.alias = "Jane Roe";
  r.baudRate = 9600;
  r.city = "Shelbyville";
  r.securityLevel = 20;
  r.minutesLeft = 25;
  r.ansiEnabled = 1;
  r.phoneNumber = "555-0000";
  r.comPort = 2;
  r.errorCorrecting = 1;
  r.nodeNumber = 4;
  return r;
}
CallerRecord sfdoorsRecord() {
  CallerRecord r;
  r.userName = r.alias = "Sam Fox";
  r.baudRate = 14400;
  r.comPort = 3;
  r.minutesLeft = 50;
  r.ansiEnabled = 1;
  r.securityLevel = 99;
  r.errorCorrecting = 1;
  r.nodeNumber = 2;
  return r;
}
CallerRecord chainRecord() {
  CallerRecord r;
  r.alias = "wolf";
  r.userName = "Walter Wolf";
  r.securityLevel = 80;
  r.ansiEnabled = 1;
  r.minutesLeft = 90;  // 5400 seconds
  r.baudRate = 2400;
  r.comPort = 1;
  return r;
}
CallerRecord tribbsRecord() {
  CallerRecord r;
  r.userName = "Tina Tri";
  r.securityLevel = 30;
  r.ansiEnabled = 1;
  r.minutesLeft = 40;
  r.nodeNumber = 5;
  r.comPort = 2;
  r.baudRate = 28800;
  r.errorCorrecting = 1;
  r.alias = "tt";
  return r;
}

const Format doorSysFormat{"DOOR.SYS", door::readDoorSys, 38, &doorSys, doorSysRecord};
const Format dorinfoFormat{"DORINFO1.DEF", door::readDorinfoDef, 12, &dorinfo, dorinfoRecord};
const Format callinfoFormat{"CALLINFO.BBS", door::readCallinfoBbs, 35, &callinfo, callinfoRecord};
const Format sfdoorsFormat{"SFDOORS.DAT", door::readSfdoorsDat, 24, &sfdoors, sfdoorsRecord};
const Format chainFormat{"CHAIN.TXT", door::readChainTxt, 21, &chain, chainRecord};
const Format tribbsFormat{"TRIBBS.SYS", door::readTribbsSys, 19, &tribbs, tribbsRecord};

struct DropCase {
  const char* name;
  const Format* format;
  std::string bytes;
  void (*adjust)(CallerRecord&);
};

std::string fullFile(const Format& f, const std::map<int, std::string>& changes = {}, const std::string& end = "\r\n") {
  return dropLines(f.lines, with(*f.full, changes), end);
}

const DropCase dropCases[] = {
    {"DoorSysFull", &doorSysFormat, fullFile(doorSysFormat), [](CallerRecord&) {}},
    {"DorinfoFull", &dorinfoFormat, fullFile(dorinfoFormat), [](CallerRecord&) {}},
    {"CallinfoFull", &callinfoFormat, fullFile(callinfoFormat), [](CallerRecord&) {}},
    {"SfdoorsFull", &sfdoorsFormat, fullFile(sfdoorsFormat), [](CallerRecord&) {}},
    {"ChainFull", &chainFormat, fullFile(chainFormat), [](CallerRecord&) {}},
    {"TribbsFull", &tribbsFormat, fullFile(tribbsFormat), [](CallerRecord&) {}},

    // Linux BBSes write LF-only files: they read like CR LF files.
    {"DoorSysLfOnly", &doorSysFormat, fullFile(doorSysFormat, {}, "\n"), [](CallerRecord&) {}},
    {"DorinfoLfOnly", &dorinfoFormat, fullFile(dorinfoFormat, {}, "\n"), [](CallerRecord&) {}},
    {"ChainCrOnly", &chainFormat, fullFile(chainFormat, {}, "\r"), [](CallerRecord&) {}},

    // DOOR.SYS: port 0 passes line 2 over (even a word or an empty line).
    {"DoorSysPortZeroPassesRateLineOver", &doorSysFormat, fullFile(doorSysFormat, {{1, "COM0:"}, {2, "fast"}}),
     [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
    {"DoorSysPortZeroEmptyRateLineKeepsLines", &doorSysFormat, fullFile(doorSysFormat, {{1, "COM0:"}, {2, ""}}),
     [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
    {"DoorSysShortPortLine", &doorSysFormat, fullFile(doorSysFormat, {{1, "COM"}}),
     [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
    {"DoorSysLocalPortName", &doorSysFormat, fullFile(doorSysFormat, {{1, "LOCAL"}}),
     [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
    {"DoorSysNg", &doorSysFormat, fullFile(doorSysFormat, {{20, "NG"}}), [](CallerRecord& r) { r.ansiEnabled = 0; }},
    {"DoorSysGrAndBlank", &doorSysFormat, fullFile(doorSysFormat, {{20, "GR "}}), [](CallerRecord& r) { r.ansiEnabled = 0; }},
    {"DoorSysGrSmall", &doorSysFormat, fullFile(doorSysFormat, {{20, "gr"}}), [](CallerRecord& r) { r.ansiEnabled = 0; }},
    {"DoorSysErrorCorrectingNo", &doorSysFormat, fullFile(doorSysFormat, {{38, "N"}}),
     [](CallerRecord& r) { r.errorCorrecting = 0; }},
    {"DoorSysTwentyLines", &doorSysFormat, dropLines(20, doorSys), [](CallerRecord& r) { r.alias = ""; r.errorCorrecting = 0; }},
    // 16-bit fields keep the low 16 bits; the 32-bit rate keeps them all.
    {"DoorSysSixteenBits", &doorSysFormat, fullFile(doorSysFormat, {{2, "115200"}, {15, "70000"}, {19, "-70000"}, {4, "$10001"}}),
     [](CallerRecord& r) { r.baudRate = 115200; r.securityLevel = 4464; r.minutesLeft = -4464; r.nodeNumber = 1; }},
    {"DoorSysCtrlZ", &doorSysFormat, dropLines(12, doorSys) + "\x1a" + "100\r\n",
     [](CallerRecord& r) { r.securityLevel = 0; r.minutesLeft = 0; r.ansiEnabled = 0; r.alias = ""; r.errorCorrecting = 0; }},
    {"DoorSysLongNameCut", &doorSysFormat, fullFile(doorSysFormat, {{10, std::string(300, 'n')}}),
     [](CallerRecord& r) { r.userName = std::string(255, 'n'); }},
    {"DoorSysEmpty", &doorSysFormat, "\x1a",
     [](CallerRecord& r) {
       r = CallerRecord{};
       r.ansiEnabled = 0;
       r.minutesLeft = 0;
       r.nodeNumber = 0;
     }},

    // DORINFO1.DEF: port 0 makes the visit local whatever the rate says.
    {"DorinfoPortZero", &dorinfoFormat, fullFile(dorinfoFormat, {{4, "COM0"}, {5, "2400 BAUD,N,8,1"}}),
     [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
    {"DorinfoNoAnsi", &dorinfoFormat, fullFile(dorinfoFormat, {{10, "0"}}), [](CallerRecord& r) { r.ansiEnabled = 0; }},
    // An empty number line: the number comes from the next line, the rest shift.
    {"DorinfoEmptySecurityLine", &dorinfoFormat, fullFile(dorinfoFormat, {{11, ""}}),
     [](CallerRecord& r) { r.securityLevel = 30; r.minutesLeft = 0; }},
    {"DorinfoLongNamesCutTo255", &dorinfoFormat, fullFile(dorinfoFormat, {{7, std::string(200, 'a')}, {8, std::string(200, 'b')}}),
     [](CallerRecord& r) { r.userName = r.alias = (std::string(200, 'a') + ' ' + std::string(200, 'b')).substr(0, 255); }},

    // CALLINFO.BBS
    {"CallinfoThirtyTwoLines", &callinfoFormat, dropLines(32, callinfo),
     [](CallerRecord& r) { r.errorCorrecting = 1; r.nodeNumber = 0; }},
    {"CallinfoNormalConnection", &callinfoFormat, fullFile(callinfoFormat, {{33, "Normal Connection"}}),
     [](CallerRecord& r) { r.errorCorrecting = 0; }},
    {"CallinfoNormalConnectionAndBlank", &callinfoFormat, fullFile(callinfoFormat, {{33, "Normal Connection "}}),
     [](CallerRecord& r) { r.errorCorrecting = 1; }},
    {"CallinfoMonochrome", &callinfoFormat, fullFile(callinfoFormat, {{6, "MONO"}}), [](CallerRecord& r) { r.ansiEnabled = 0; }},
    {"CallinfoLocalPort", &callinfoFormat, fullFile(callinfoFormat, {{29, "LOCAL"}}),
     [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},

    // SFDOORS.DAT
    {"SfdoorsTrueSmall", &sfdoorsFormat, fullFile(sfdoorsFormat, {{10, "true"}, {21, "FALSE"}}),
     [](CallerRecord& r) { r.ansiEnabled = 0; r.errorCorrecting = 0; }},
    {"SfdoorsPortZero", &sfdoorsFormat, fullFile(sfdoorsFormat, {{6, "0"}}), [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
    // A port the door cannot open is accepted when there is no rate: local.
    {"SfdoorsFarPortWithoutRate", &sfdoorsFormat, fullFile(sfdoorsFormat, {{5, "0"}, {6, "7"}}),
     [](CallerRecord& r) { r.comPort = 7; r.baudRate = 0; }},

    // CHAIN.TXT: seconds to whole minutes, from all 32 bits.
    {"ChainSeconds3599", &chainFormat, fullFile(chainFormat, {{16, "3599"}}), [](CallerRecord& r) { r.minutesLeft = 59; }},
    {"ChainTenHours", &chainFormat, fullFile(chainFormat, {{16, "36000"}}), [](CallerRecord& r) { r.minutesLeft = 600; }},
    {"ChainNegativeTowardZero", &chainFormat, fullFile(chainFormat, {{16, "-90"}}), [](CallerRecord& r) { r.minutesLeft = -1; }},
    {"ChainMinutesCutAfterDivision", &chainFormat, fullFile(chainFormat, {{16, "4000000"}}),
     [](CallerRecord& r) { r.minutesLeft = 1130; }},  // 66666 minutes, low 16 bits
    {"ChainPortZero", &chainFormat, fullFile(chainFormat, {{21, "0"}}), [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
    {"ChainNoAnsi", &chainFormat, fullFile(chainFormat, {{14, "0"}}), [](CallerRecord& r) { r.ansiEnabled = 0; }},

    // TRIBBS.SYS
    {"TribbsEighteenLines", &tribbsFormat, dropLines(18, tribbs), [](CallerRecord& r) { r.alias = ""; }},
    {"TribbsNo", &tribbsFormat, fullFile(tribbsFormat, {{6, "N"}, {16, "y"}}),
     [](CallerRecord& r) { r.ansiEnabled = 0; r.errorCorrecting = 0; }},
    {"TribbsPortZero", &tribbsFormat, fullFile(tribbsFormat, {{12, "0"}}), [](CallerRecord& r) { r.comPort = 0; r.baudRate = 0; }},
};

class DropFile : public SetupTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropFile, FillsTheRecord) {
  const DropCase& c = GetParam();
  write(c.format->fileName, c.bytes);
  useDropDir();
  ASSERT_EQ(endingOf(c.format->reader), std::nullopt) << consoleText(2);
  CallerRecord want = c.format->fullRecord();
  c.adjust(want);
  want.dropFileDir = dropDir();
  expectRecord(door::callerRecord(), want);
}

INSTANTIATE_TEST_SUITE_P(Formats, DropFile, ::testing::ValuesIn(dropCases),
                         [](const auto& p) { return std::string(p.param.name); });

// CALLINFO.BBS line 2 is a speed code: the whole line as one number.
struct SpeedCode {
  const char* name;
  const char* line;
  std::int32_t rate;
};

class CallinfoSpeed : public SetupTest, public ::testing::WithParamInterface<SpeedCode> {};

TEST_P(CallinfoSpeed, GivesTheRate) {
  write("CALLINFO.BBS", fullFile(callinfoFormat, {{2, GetParam().line}}));
  useDropDir();
  ASSERT_EQ(endingOf(door::readCallinfoBbs), std::nullopt);
  EXPECT_EQ(door::callerRecord().baudRate, GetParam().rate);
  EXPECT_EQ(door::callerRecord().comPort, 2);
}

INSTANTIATE_TEST_SUITE_P(Codes, CallinfoSpeed,
                         ::testing::Values(SpeedCode{"Code0", "0", 2400}, SpeedCode{"Code1", "1", 300},
                                           SpeedCode{"Code2", "2", 1200}, SpeedCode{"Code3", "3", 9600},
                                           SpeedCode{"Code4", "4", 19200}, SpeedCode{"Code5Local", "5", 0},
                                           SpeedCode{"Code7Unchanged", "7", 0}, SpeedCode{"Negative", "-1", 0},
                                           SpeedCode{"LeadingBlanks", "  4", 19200}, SpeedCode{"Hex", "$3", 9600},
                                           SpeedCode{"TrailingBlankIsCode0", "3 ", 2400},
                                           SpeedCode{"EmptyIsCode0", "", 2400}, SpeedCode{"WordIsCode0", "fast", 2400}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
