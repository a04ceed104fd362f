// DOS paths looked up on a real directory tree.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class DosPath : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("qrib-dospath-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "BBS" / "Node1");
    std::ofstream(root / "BBS" / "Node1" / "DOOR.SYS") << "x";
    std::ofstream(root / "BBS" / "Node1" / "door.cfg") << "x";
    std::ofstream(root / "Qrib.dat") << "x";
    unsetenv("DOOR_DRIVE_C");
  }
  void TearDown() override {
    fs::remove_all(root);
    unsetenv("DOOR_DRIVE_C");
  }
  fs::path root;
};

TEST_F(DosPath, BackslashesAndCaseAreResolved) {
  EXPECT_EQ(platform::resolveDosPath(root.string() + "\\bbs\\NODE1\\door.sys"), (root / "BBS/Node1/DOOR.SYS").string());
  EXPECT_EQ(platform::resolveDosPath(root.string() + "/Bbs/node1/DOOR.CFG"), (root / "BBS/Node1/door.cfg").string());
  EXPECT_EQ(platform::resolveDosPath(root.string() + "\\qrib.DAT"), (root / "Qrib.dat").string());
}

TEST_F(DosPath, ExactNameWinsAndMissingNamesKeepTheirSpelling) {
  std::ofstream(root / "qrib.dat") << "y";
  EXPECT_EQ(platform::resolveDosPath(root.string() + "/qrib.dat"), (root / "qrib.dat").string());
  EXPECT_EQ(platform::resolveDosPath(root.string() + "/QRIB.DAT"), (root / "QRIB.DAT").string().replace(
                                                                        (root / "QRIB.DAT").string().size() - 8, 8, "Qrib.dat"));
  EXPECT_EQ(platform::resolveDosPath(root.string() + "\\NoSuch\\Door.Sys"), (root / "NoSuch/Door.Sys").string());
}

TEST_F(DosPath, DriveLetters) {
  EXPECT_EQ(platform::resolveDosPath("C:" + root.string() + "\\bbs"), (root / "BBS").string());
  setenv("DOOR_DRIVE_C", root.string().c_str(), 1);
  EXPECT_EQ(platform::resolveDosPath("c:\\bbs\\node1\\"), (root / "BBS/Node1").string() + "/");
  EXPECT_EQ(platform::resolveDosPath("C:\\"), root.string() + "/");
}

TEST_F(DosPath, RelativePathsStayRelative) {
  const fs::path cwd = fs::current_path();
  fs::current_path(root);
  EXPECT_EQ(platform::resolveDosPath("bbs\\node1\\DOOR.SYS"), "BBS/Node1/DOOR.SYS");
  EXPECT_EQ(platform::resolveDosPath("QRIB.DAT"), "Qrib.dat");
  EXPECT_EQ(platform::resolveDosPath(".\\QRIB.DAT"), "./Qrib.dat");
  fs::current_path(cwd);
}

// The drive whose variable is not set is named; a set one, or a path
// without a drive, names none.
TEST_F(DosPath, UnresolvedDriveNamesItsVariable) {
  EXPECT_EQ(platform::unresolvedDriveVariable("c:\\bbs\\DOOR.SYS"), "DOOR_DRIVE_C");
  setenv("DOOR_DRIVE_C", "", 1);  // empty is not set
  EXPECT_EQ(platform::unresolvedDriveVariable("C:\\bbs"), "DOOR_DRIVE_C");
  setenv("DOOR_DRIVE_C", root.string().c_str(), 1);
  EXPECT_EQ(platform::unresolvedDriveVariable("C:\\bbs"), "");
  EXPECT_EQ(platform::unresolvedDriveVariable(root.string() + "/BBS"), "");
  EXPECT_EQ(platform::unresolvedDriveVariable("1:\\bbs"), "");
}

// An open that fails keeps why: missing (the file or a directory on its
// path) is told from a file that is there but cannot be opened.
TEST_F(DosPath, FailedOpenKeepsTheReason) {
  struct Case {
    fs::path path;
    bool missing;
    const char* reason;
  };
  const Case cases[] = {
      {root / "BBS" / "Node1" / "NOSUCH.SYS", true, "No such file or directory"},
      {root / "NoSuch" / "DOOR.SYS", true, "No such file or directory"},
      {root / "Qrib.dat" / "DOOR.SYS", true, "Not a directory"},
      {root / "BBS", false, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    int fd = -1;
    const int error = platform::openFile(c.path.string(), platform::OpenMode::read, fd);
    ASSERT_NE(error, 0);
    EXPECT_EQ(platform::lastFailureWasMissingFile(), c.missing);
    EXPECT_EQ(platform::failureReason(error), c.reason);
  }
  // A number the last failure did not give: the DOS error's own words.
  EXPECT_EQ(platform::failureReason(platform::dosError::diskWriteError), "disk write error");
}

TEST(DosError, FromErrno) {
  using platform::IoDirection;
  EXPECT_EQ(platform::dosErrorFromErrno(ENOENT), 2);
  EXPECT_EQ(platform::dosErrorFromErrno(ENOTDIR), 3);
  EXPECT_EQ(platform::dosErrorFromErrno(EMFILE), 4);
  for (int err : {EACCES, EPERM, EROFS, EISDIR}) EXPECT_EQ(platform::dosErrorFromErrno(err), 5);
  EXPECT_EQ(platform::dosErrorFromErrno(EBADF), 6);
  EXPECT_EQ(platform::dosErrorFromErrno(EIO, IoDirection::read), 100);
  EXPECT_EQ(platform::dosErrorFromErrno(EIO, IoDirection::write), 101);
  EXPECT_EQ(platform::dosErrorFromErrno(ENOSPC, IoDirection::write), 101);
  EXPECT_EQ(platform::dosErrorFromErrno(EFBIG, IoDirection::write), 101);
}

}  // namespace
