// Trying a board for an append before the caller is asked for an entry: no
// write, no file made, no wait on another node's lock.
#include "board_fixture.h"
#include "platform/shared_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace testing_board;

TEST_F(BoardTest, AppendProbeOfAHeldBoardAnswersAtOnceAndWritesNothing) {
  setBoard("entry\r\n");
  // Another node holds the board's lock for as long as this test runs.
  const int other = open("Qrib.dat", O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  struct stat before{};
  ASSERT_EQ(stat("Qrib.dat", &before), 0);
  std::string reason;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::probeAppend("QRIB.DAT", reason), 0) << reason;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  struct stat after{};
  ASSERT_EQ(stat("Qrib.dat", &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(board(), "entry\r\n");
  close(other);
}

TEST_F(BoardTest, AppendProbeOfABoardNotMadeYetMakesNone) {
  std::string reason;
  EXPECT_EQ(platform::probeAppend("Qrib.dat", reason), 0) << reason;
  EXPECT_FALSE(boardExists());
  // In a directory that is not there, the save could not make it either.
  EXPECT_EQ(platform::probeAppend("gone/Qrib.dat", reason), platform::dosError::fileNotFound);
  EXPECT_EQ(reason, "it does not exist, and its directory takes no new file: No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(BoardTest, AppendProbeNamesWhatIsNoBoard) {
  struct Case {
    const char* name;
    void (*make)();
    const char* reason;
  };
  const Case cases[] = {
      {"directory", [] { fs::create_directory("Qrib.dat"); }, "Is a directory"},
      {"FIFO", [] { mkfifo("Qrib.dat", 0600); }, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "Qrib.dat");
    c.make();
    std::string reason;
    EXPECT_EQ(platform::probeAppend("Qrib.dat", reason), platform::dosError::accessDenied);
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
