// How the drop-file readers fail: the not-found, opening and reading
// messages byte for byte, read-only files, paths cut at 79 characters, and a
// port the door cannot open.
#include "setup_fixture.h"

#include "driver/setup/drop_readers.h"

#include <fcntl.h>

#include <map>

namespace {

using namespace testing_setup;

const std::string mark = "\xFE";

// A file of n lines, "1" on each but the given ones.
std::string numberLines(int n, const std::map<int, std::string>& lines) {
  std::string bytes;
  for (int line = 1; line <= n; ++line) {
    const auto it = lines.find(line);
    bytes += (it == lines.end() ? std::string("1") : it->second) + "\r\n";
  }
  return bytes;
}

struct FailureCase {
  const char* name;
  void (*reader)();
  const char* fileName;  // written with the bytes; nullptr: no file
  std::string bytes;
  // The message after the character 254, with DIR for the directory.
  std::string message;
};

const FailureCase failureCases[] = {
    {"DoorSysNotFound", door::readDoorSys, nullptr, "", " ERROR: DIRDOOR.SYS not found!"},
    {"DorinfoNotFound", door::readDorinfoDef, nullptr, "", " ERROR: DIRDORINFO1.DEF not found!"},
    {"CallinfoNotFound", door::readCallinfoBbs, nullptr, "", " ERROR: DIRCALLINFO.BBS not found!"},
    {"SfdoorsNotFound", door::readSfdoorsDat, nullptr, "", " ERROR: DIRSFDOORS.DAT not found!"},
    {"ChainNotFound", door::readChainTxt, nullptr, "", " ERROR: DIRCHAIN.TXT not found!"},
    {"TribbsNotFound", door::readTribbsSys, nullptr, "", " ERROR: DIRTRIBBS.SYS not found!"},
    // The file of another BBS type does not count.
    {"DoorSysBesideDorinfo", door::readDoorSys, "DORINFO1.DEF", "COM1\r\n", " ERROR: DIRDOOR.SYS not found!"},

    // DOOR.SYS and DORINFO1.DEF word their reading message differently and
    // end it without "!"; the other four end it with one.
    {"DoorSysSecurityWord", door::readDoorSys, "DOOR.SYS", numberLines(38, {{1, "COM1:"}, {15, "high"}}),
     " ERROR: Could not read from file: DIRDOOR.SYS"},
    {"DorinfoRateWord", door::readDorinfoDef, "DORINFO1.DEF", numberLines(12, {{4, "COM1"}, {5, "fast"}}),
     " ERROR reading from file: DIRDORINFO1.DEF"},
    {"CallinfoSecurityWord", door::readCallinfoBbs, "callinfo.bbs", numberLines(35, {{4, "x1"}}),
     " ERROR reading from file: DIRCALLINFO.BBS!"},
    {"SfdoorsRateWord", door::readSfdoorsDat, "SFDOORS.DAT", numberLines(24, {{5, "2400bps"}}),
     " ERROR reading from file: DIRSFDOORS.DAT!"},
    {"ChainSecondsWithDecimalPoint", door::readChainTxt, "chain.txt", numberLines(21, {{16, "5400.0"}}),
     " ERROR reading from file: DIRCHAIN.TXT!"},
    {"TribbsNodeWord", door::readTribbsSys, "TRIBBS.SYS", numberLines(19, {{11, "one"}}),
     " ERROR reading from file: DIRTRIBBS.SYS!"},
    // A malformed number past the last line read is never seen.
    {"ErrorAfterLastLineIsNotRead", door::readChainTxt, "CHAIN.TXT", numberLines(21, {}) + "x\r\n", ""},

    // A port outside 0 to 4 with a connect rate is refused.
    {"DoorSysPort5", door::readDoorSys, "DOOR.SYS", numberLines(38, {{1, "COM5:"}, {2, "2400"}}),
     " ERROR: Drop file names serial port 5, which this door cannot open!"},
    {"SfdoorsNegativePort", door::readSfdoorsDat, "SFDOORS.DAT", numberLines(24, {{5, "2400"}, {6, "-1"}}),
     " ERROR: Drop file names serial port -1, which this door cannot open!"},
    {"TribbsPort9", door::readTribbsSys, "TRIBBS.SYS", numberLines(19, {{12, "9"}, {13, "9600"}}),
     " ERROR: Drop file names serial port 9, which this door cannot open!"},
};

class DropFailure : public SetupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DropFailure, EndsWithItsMessage) {
  const FailureCase& c = GetParam();
  if (c.fileName != nullptr) write(c.fileName, c.bytes);
  useDropDir();
  if (c.message.empty()) {
    EXPECT_EQ(endingOf(c.reader), std::nullopt);
    return;
  }
  std::string message = mark + c.message;
  if (const auto at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, dropDir());
  expectFailure(c.reader, message);
}

INSTANTIATE_TEST_SUITE_P(Readers, DropFailure, ::testing::ValuesIn(failureCases),
                         [](const auto& p) { return std::string(p.param.name); });

class DropFileAccess : public SetupTest {
 protected:
  // Whether an unprivileged reader is refused writing to the file.
  bool readOnlyHolds(const fs::path& path) {
    Unprivileged as;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0) close(fd);
    return fd < 0;
  }
};

// The door only reads a drop file: one it may read but not write (written
// by the BBS as another user, or read-only) is read.
TEST_F(DropFileAccess, ReadOnlyFileIsRead) {
  write("DOOR.SYS", numberLines(38, {{1, "COM1:"}, {2, "1200"}}));
  fs::permissions(file("DOOR.SYS"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (!readOnlyHolds(file("DOOR.SYS"))) GTEST_SKIP() << "cannot run as a user that read-only binds";
  useDropDir();
  Unprivileged as;
  ASSERT_EQ(endingOf(door::readDoorSys), std::nullopt);
  EXPECT_EQ(door::callerRecord().baudRate, 1200);
}

// A file that is there but cannot be read is named with the system's reason;
// "not found" is kept for a file that is really missing.
TEST_F(DropFileAccess, ExistingFileThatCannotBeReadSaysWhy) {
  write("DOOR.SYS", numberLines(38, {{1, "COM1:"}}));
  fs::permissions(file("DOOR.SYS"), fs::perms::none);
  if (!readOnlyHolds(file("DOOR.SYS"))) GTEST_SKIP() << "cannot run as a user that permissions bind";
  useDropDir();
  {
    Unprivileged as;
    expectFailure(door::readDoorSys, mark + " ERROR: " + dropDir() + "DOOR.SYS cannot be read: Permission denied");
  }
  fs::remove(file("DOOR.SYS"));
  fs::create_directory(file("DOOR.SYS"));
  expectFailure(door::readDoorSys, mark + " ERROR: " + dropDir() + "DOOR.SYS cannot be read: Is a directory");
  fs::remove(file("DOOR.SYS"));
  expectFailure(door::readDoorSys, mark + " ERROR: " + dropDir() + "DOOR.SYS not found!");
}

TEST_F(DropFileAccess, OpeningFailureAfterTheExistenceTest) {
  // TRIBBS.SYS is tested as "tribbs.sys" and opened as "TRIBBS.SYS": two
  // files on Linux when both spellings exist.
  write("tribbs.sys", numberLines(19, {}));
  write("TRIBBS.SYS", numberLines(19, {}));
  fs::permissions(file("tribbs.sys"), fs::perms::all);
  fs::permissions(file("TRIBBS.SYS"), fs::perms::none);
  if (!readOnlyHolds(file("TRIBBS.SYS"))) GTEST_SKIP() << "cannot run as a user that permissions bind";
  useDropDir();
  Unprivileged as;
  expectFailure(door::readTribbsSys, mark + " ERROR opening file:  " + dropDir() + "TRIBBS.SYS!");
}

TEST_F(DropFileAccess, NamesIgnoreLetterCase) {
  write("Door.Sys", numberLines(38, {{1, "COM1:"}, {2, "1200"}}));
  useDropDir();
  ASSERT_EQ(endingOf(door::readDoorSys), std::nullopt);
  EXPECT_EQ(door::callerRecord().baudRate, 1200);
}

// The directory and name are cut at 79 characters: a file whose name is the
// cut path is the one read, and the full name is not found.
TEST_F(DropFileAccess, PathIsCutAt79Characters) {
  const std::size_t dirLength = 79 - std::string("DOOR.SY").size();
  const std::size_t subLength = dirLength - dir().string().size() - 2;  // "/" before, "\" after
  ASSERT_GT(dirLength, dir().string().size() + 2);
  const fs::path sub = dir() / std::string(subLength, 'n');
  fs::create_directory(sub);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.dropFileDir = sub.string() + "\\"; });
  ASSERT_EQ(door::callerRecord().dropFileDir.size() + std::string("DOOR.SYS").size(), 80u);

  writeBytes(sub / "DOOR.SYS", numberLines(38, {{1, "COM1:"}, {2, "1200"}}));
  expectFailure(door::readDoorSys, mark + " ERROR: " + door::callerRecord().dropFileDir + "DOOR.SYS not found!");

  testing_door::resetDoor();
  platform::setWindow(1, 1, 80, 23);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.dropFileDir = sub.string() + "\\"; });
  writeBytes(sub / "door.sy", numberLines(38, {{1, "COM1:"}, {2, "2400"}}));
  ASSERT_EQ(endingOf(door::readDoorSys), std::nullopt);
  EXPECT_EQ(door::callerRecord().baudRate, 2400);
}

}  // namespace
