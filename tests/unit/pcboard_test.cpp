// PCBOARD.SYS and the USERS file: fixed-layout records built byte by byte.
#include "setup_fixture.h"

#include "driver/setup/drop_readers.h"

#include <fcntl.h>

#include <cstdint>
#include <functional>

namespace {

using namespace testing_setup;
using door::CallerRecord;
using namespace std::string_literals;

const std::string mark = "\xFE";

void put(std::string& record, std::size_t at, const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  record.replace(at, width, field);
}

void put16(std::string& record, std::size_t at, int value) {
  record[at] = static_cast<char>(value & 0xFF);
  record[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

struct PcboardSys {
  char errorCorrecting = '1';
  char ansi = 'Y';
  std::string rate = " 2400";
  int userRecord = 2;
  std::string name = "JOHN DOE";
  int minutes = 45;
  int node = 3;
  char port = '2';

  std::string bytes() const {
    std::string r(128, 'x');
    r[10] = errorCorrecting;
    r[11] = ansi;
    put(r, 18, rate, 5);
    put16(r, 23, userRecord);
    put(r, 84, name, 25);
    put16(r, 109, minutes);
    r[111] = static_cast<char>(node);
    r[125] = port;
    return r;
  }
};

struct UsersRecord {
  std::string city = "SPRINGFIELD";
  std::string phone = "555-1234";
  int security = 100;

  std::string bytes() const {
    std::string r(400, 'u');
    put(r, 25, city, 24);
    put(r, 61, phone, 13);
    r[107] = static_cast<char>(security);
    return r;
  }
};

// Two users: the caller is the second.
std::string usersFile(const UsersRecord& caller) {
  UsersRecord first;
  first.city = "WRONG";
  first.phone = "WRONG";
  first.security = 7;
  return first.bytes() + caller.bytes();
}

CallerRecord fullRecord() {
  CallerRecord r;
  r.comPort = 2;
  r.errorCorrecting = 1;
  r.nodeNumber = 3;
  r.baudRate = 2400;
  r.userName = r.alias = "JOHN DOE";
  r.city = "SPRINGFIELD";
  r.ansiEnabled = 1;
  r.securityLevel = 100;
  r.minutesLeft = 45;
  r.phoneNumber = "555-1234";
  return r;
}

struct PcbCase {
  const char* name;
  std::function<void(PcboardSys&, UsersRecord&)> change;
  std::function<void(CallerRecord&)> expect;
};

const PcbCase pcbCases[] = {
    {"Full", [](PcboardSys&, UsersRecord&) {}, [](CallerRecord&) {}},
    {"RatePaddedBothSides", [](PcboardSys& s, UsersRecord&) { s.rate = "2400 "; }, [](CallerRecord&) {}},
    {"RateFullWidth", [](PcboardSys& s, UsersRecord&) { s.rate = "14400"; }, [](CallerRecord& r) { r.baudRate = 14400; }},
    {"RateWordIsLocal", [](PcboardSys& s, UsersRecord&) { s.rate = "LOCAL"; }, [](CallerRecord& r) { r.baudRate = 0; }},
    {"PortZeroIsLocal", [](PcboardSys& s, UsersRecord&) { s.port = '0'; },
     [](CallerRecord& r) {
       r.comPort = 0;
       r.baudRate = 0;
     }},
    {"FlagsOff", [](PcboardSys& s, UsersRecord&) {
       s.errorCorrecting = '0';
       s.ansi = 'N';
     },
     [](CallerRecord& r) {
       r.errorCorrecting = 0;
       r.ansiEnabled = 0;
     }},
    {"BlankNameIsEmpty", [](PcboardSys& s, UsersRecord&) { s.name = ""; },
     [](CallerRecord& r) { r.userName = r.alias = ""; }},
    // Only blanks are trimmed: tabs and zero bytes stay.
    {"OnlyBlanksTrimmed", [](PcboardSys& s, UsersRecord& u) {
       s.name = "  \tANN\0 "s;
       u.city = " X ";
     },
     [](CallerRecord& r) {
       r.userName = r.alias = "\tANN\0"s;
       r.city = "X";
     }},
    {"BytesAreUnsigned", [](PcboardSys& s, UsersRecord& u) {
       s.node = 0;
       u.security = 255;
     },
     [](CallerRecord& r) {
       r.nodeNumber = 0;
       r.securityLevel = 255;
     }},
    {"MinutesSigned16", [](PcboardSys& s, UsersRecord&) { s.minutes = 0xFFFF; }, [](CallerRecord& r) { r.minutesLeft = -1; }},
    {"PortOutsideWithoutRate", [](PcboardSys& s, UsersRecord&) {
       s.port = '7';
       s.rate = "0";
     },
     [](CallerRecord& r) {
       r.comPort = 7;
       r.baudRate = 0;
     }},
};

class Pcboard : public SetupTest, public ::testing::WithParamInterface<PcbCase> {};

TEST_P(Pcboard, FillsTheRecord) {
  PcboardSys sys;
  UsersRecord user;
  GetParam().change(sys, user);
  write("PCBOARD.SYS", sys.bytes() + "rest of the file");
  write("USERS", usersFile(user));
  useDropDir();
  ASSERT_EQ(endingOf(door::readPcboardSys), std::nullopt) << consoleText(2);
  CallerRecord want = fullRecord();
  GetParam().expect(want);
  want.dropFileDir = dropDir();
  expectRecord(door::callerRecord(), want);
}

INSTANTIATE_TEST_SUITE_P(Fields, Pcboard, ::testing::ValuesIn(pcbCases),
                         [](const auto& p) { return std::string(p.param.name); });

class PcboardFailure : public SetupTest {
 protected:
  void expectMessage(const std::string& text) {
    useDropDir();
    expectFailure(door::readPcboardSys, mark + text);
    // Nothing is filled before both files were read.
    EXPECT_EQ(door::callerRecord().userName, "");
    EXPECT_EQ(door::callerRecord().comPort, 0);
  }
  std::string dirText() const { return dropDir(); }
};

TEST_F(PcboardFailure, BothMissingNamesPcboardSysFirst) {
  expectMessage(" ERROR: " + dirText() + "PCBOARD.SYS not found!");
}

TEST_F(PcboardFailure, UsersIsTestedBeforeEitherIsOpened) {
  write("PCBOARD.SYS", std::string(127, ' '));  // short, but USERS is missing first
  expectMessage(" ERROR: " + dirText() + "USERS not found!");
}

TEST_F(PcboardFailure, ShortPcboardSysIsAReadError) {
  write("PCBOARD.SYS", PcboardSys{}.bytes().substr(0, 127));
  write("USERS", usersFile({}));
  expectMessage(" ERROR reading from file: " + dirText() + "PCBOARD.SYS!");
}

struct RecordNumber {
  const char* name;
  int record;
};

class UsersRecordNumber : public PcboardFailure, public ::testing::WithParamInterface<RecordNumber> {};

TEST_P(UsersRecordNumber, OutsideTheFileIsAReadError) {
  PcboardSys sys;
  sys.userRecord = GetParam().record;
  write("PCBOARD.SYS", sys.bytes());
  write("USERS", usersFile({}));
  expectMessage(" ERROR reading from file: " + dirText() + "USERS!");
}

INSTANTIATE_TEST_SUITE_P(Numbers, UsersRecordNumber,
                         ::testing::Values(RecordNumber{"Zero", 0}, RecordNumber{"Negative", -1},
                                           RecordNumber{"BeyondTheLast", 3}, RecordNumber{"Largest", 32767}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PcboardFailure, PartialLastRecordIsAReadError) {
  write("PCBOARD.SYS", PcboardSys{}.bytes());
  write("USERS", usersFile({}).substr(0, 799));
  expectMessage(" ERROR reading from file: " + dirText() + "USERS!");
}

TEST_F(PcboardFailure, RecordOneIsTheFirst400Bytes) {
  PcboardSys sys;
  sys.userRecord = 1;
  write("PCBOARD.SYS", sys.bytes());
  UsersRecord only;
  only.city = "FIRST";
  write("USERS", only.bytes());
  useDropDir();
  ASSERT_EQ(endingOf(door::readPcboardSys), std::nullopt);
  EXPECT_EQ(door::callerRecord().city, "FIRST");
}

TEST_F(PcboardFailure, BlankPortWithRateIsRefused) {
  PcboardSys sys;
  sys.port = ' ';  // 32 - 48
  write("PCBOARD.SYS", sys.bytes());
  write("USERS", usersFile({}));
  useDropDir();
  expectFailure(door::readPcboardSys, mark + " ERROR: Drop file names serial port -16, which this door cannot open!");
}

// The door never writes USERS: a read-only one is read.
TEST_F(PcboardFailure, ReadOnlyUsersIsRead) {
  write("PCBOARD.SYS", PcboardSys{}.bytes());
  UsersRecord user;
  user.city = "READ ONLY";
  write("USERS", usersFile(user));
  fs::permissions(file("USERS"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(file("PCBOARD.SYS"), fs::perms::all);
  {
    Unprivileged as;
    const int fd = open(file("USERS").c_str(), O_RDWR);
    if (fd >= 0) {
      close(fd);
      GTEST_SKIP() << "cannot run as a user that read-only binds";
    }
  }
  Unprivileged as;
  useDropDir();
  ASSERT_EQ(endingOf(door::readPcboardSys), std::nullopt) << consoleText(2);
  EXPECT_EQ(door::callerRecord().city, "READ ONLY");
}

TEST_F(PcboardFailure, UsersOpenedByAnotherSpelling) {
  // Tested as "USERS", opened as "users": two files on Linux when both exist.
  write("PCBOARD.SYS", PcboardSys{}.bytes());
  write("USERS", usersFile({}));
  write("users", usersFile({}));
  fs::permissions(file("PCBOARD.SYS"), fs::perms::all);
  fs::permissions(file("USERS"), fs::perms::all);
  fs::permissions(file("users"), fs::perms::none);
  {
    Unprivileged as;
    const int fd = open(file("users").c_str(), O_RDONLY);
    if (fd >= 0) {
      close(fd);
      GTEST_SKIP() << "cannot run as a user that permissions bind";
    }
  }
  Unprivileged as;
  expectMessage(" ERROR opening file:  " + dirText() + "USERS!");
}

}  // namespace
