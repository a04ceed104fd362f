// The shared log file: many processes appending at once leave only whole
// lines, and only a regular file is ever written.
#include "platform/log_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qrib-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A line of one writer: its number, its line number and a long filler of
// its own letter, so that a torn or interleaved line cannot pass for whole.
std::string lineOf(int writer, int number) {
  return "writer " + std::to_string(writer) + " line " + std::to_string(number) + " " +
         std::string(900, static_cast<char>('a' + writer));
}

TEST_F(LogFile, EightWritersAtOnceLeaveOnlyWholeLines) {
  constexpr int writers = 8;
  constexpr int linesEach = 400;
  const std::string path = (dir_ / "Qrib.log").string();
  for (int writer = 0; writer < writers; ++writer) {
    if (fork() == 0) {
      std::string error;
      for (int number = 0; number < linesEach; ++number)
        if (!platform::appendLogLine(path, lineOf(writer, number), error)) _exit(1);
      _exit(0);
    }
  }
  for (int writer = 0; writer < writers; ++writer) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  std::vector<int> next(writers, 0);
  std::istringstream lines(bytes);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    int writer = -1, number = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &writer, &number), 2) << line.substr(0, 40);
    ASSERT_TRUE(writer >= 0 && writer < writers);
    ASSERT_EQ(line, lineOf(writer, number)) << "a torn line";
    // Each writer's lines stay in its order.
    EXPECT_EQ(number, next[static_cast<std::size_t>(writer)]++);
  }
  EXPECT_EQ(count, writers * linesEach);
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777 & ~0640u, 0u) << "the log is open to others";
}

TEST_F(LogFile, LongLineIsCutAndStillEndsTheLine) {
  const std::string path = (dir_ / "Qrib.log").string();
  std::string error;
  ASSERT_TRUE(platform::appendLogLine(path, std::string(5000, 'x'), error));
  ASSERT_TRUE(platform::appendLogLine(path, "next", error));
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), std::string(platform::maxLogLineBytes - 1, 'x') + "\nnext\n");
}

}  // namespace
