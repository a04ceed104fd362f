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
