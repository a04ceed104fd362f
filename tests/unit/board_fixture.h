// A door visit in a directory of its own: the board, settings and title files
// of each test live in a fresh temporary directory that is the current one
// while the test runs.
#pragma once

#include "door_fixture.h"

#include "app/board_file.h"
#include "app/board_settings.h"
#include "app/graffiti_entry.h"
#include "driver/supervise/time_accounting.h"
#include "tests/support/board_visit.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_board {

namespace fs = std::filesystem;

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return {};
  std::string bytes(size, '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

// An entry as the board stores it: five lines and the author, CR LF after each.
inline std::string entryBytes(const std::vector<std::string>& lines, const std::string& author) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  for (std::size_t i = lines.size(); i < 5; ++i) bytes += "\r\n";
  return bytes + author + "\r\n";
}

// Entry number n of a test board: recognisable lines and author.
inline std::string numberedEntry(int n) {
  const std::string tag = "entry " + std::to_string(n);
  return entryBytes({tag + " line 1", tag + " line 2", tag + " line 3", tag + " line 4", tag + " line 5"},
                    "Author " + std::to_string(n));
}

inline std::string numberedBoard(int from, int to) {
  std::string bytes;
  for (int n = from; n <= to; ++n) bytes += numberedEntry(n);
  return bytes;
}

class BoardTest : public testing_door::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::noteDoorStartTime();
    resetVisit();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = fs::temp_directory_path() / ("qrib-board-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    previousDir = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(previousDir);
    fs::remove_all(dir);
  }

  std::string board() const { return readBytes(dir / "Qrib.dat"); }
  void setBoard(const std::string& bytes) const { writeBytes(dir / "Qrib.dat", bytes); }
  bool boardExists() const { return fs::exists(dir / "Qrib.dat"); }

  fs::path dir;
  fs::path previousDir;
};

// Runs fn and gives the exit code it ended the program with, or -1 when it
// returned.
template <typename Fn>
int exitCodeOf(Fn&& fn) {
  try {
    fn();
  } catch (const platform::fake::ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

}  // namespace testing_board
