// Setup tests: a fresh door with its own temporary node directory, fixture
// files written into it, and the setup failure's bytes as the console and
// standard error show them.
#pragma once

#include "door_fixture.h"

#include "driver/setup/caller_record.h"
#include "platform/cp437.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace testing_setup {

namespace fs = std::filesystem;

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lines ended with CR LF, as a DOS BBS writes them.
inline std::string dosLines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The exit code when f ended the program, nothing when it returned.
inline std::optional<int> endingOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::fake::ProgramExit& e) {
    return e.code;
  }
  return std::nullopt;
}

// The characters of the output window's rows, one after the other.
inline std::string consoleText(int rows = 23) {
  std::string text;
  for (int row = 1; row <= rows; ++row) text += testing_door::screenRow(row);
  return text;
}

// Runs f as an unprivileged user when the tests run as root, who may open
// any file for writing: a read-only file is then read-only for f too.
class Unprivileged {
 public:
  Unprivileged() {
    if (geteuid() == 0) dropped_ = setegid(65534) == 0 && seteuid(65534) == 0;
  }
  ~Unprivileged() {
    if (dropped_) {
      [[maybe_unused]] const int u = seteuid(0);
      [[maybe_unused]] const int g = setegid(0);
    }
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  bool dropped_ = false;
};

class SetupTest : public testing_door::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "qrib-setup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Readable by the unprivileged user of the read-only tests.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    DoorTest::TearDown();
  }

  const fs::path& dir() const { return dir_; }
  fs::path file(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes) const { writeBytes(dir_ / name, bytes); }

  // The node directory as a configuration file names it, with the separator
  // that readDriverConfig adds to a Linux path.
  std::string dropDir() const { return dir_.string() + "/"; }
  void useDropDir() const {
    testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.dropFileDir = dropDir(); });
  }

  // A setup failure: the program ended with code 0, the console shows the
  // message exactly after two bells, and standard error the message alone
  // (or followed by the line hint, for the failures that give one).
  void expectFailure(const std::function<void()>& f, const std::string& message, const std::string& hint = {}) const {
    const int bellsBefore = platform::fake::bells();
    const std::string stderrBefore = platform::fake::stderrText();
    EXPECT_EQ(endingOf(f), std::optional<int>(0)) << "expected: " << message;
    EXPECT_EQ(platform::fake::bells() - bellsBefore, 2);
    EXPECT_EQ(platform::fake::stderrText().substr(stderrBefore.size()),
              platform::cp437ToLogText(message + "\n" + (hint.empty() ? hint : hint + "\n")));
    EXPECT_NE(consoleText().find(message), std::string::npos) << "not on the console: " << message;
  }

 private:
  fs::path dir_;
};

// Every field of the caller record, by name.
inline void expectRecord(const door::CallerRecord& got, const door::CallerRecord& want) {
#define QRIB_FIELD(f) EXPECT_EQ(got.f, want.f) << #f
#define QRIB_BYTE(f) EXPECT_EQ(int{got.f}, int{want.f}) << #f
  QRIB_FIELD(userName);
  QRIB_FIELD(firstName);
  QRIB_FIELD(doorTitle);
  QRIB_FIELD(city);
  QRIB_FIELD(phoneNumber);
  QRIB_BYTE(ansiEnabled);
  QRIB_FIELD(securityLevel);
  QRIB_FIELD(baudRate);
  QRIB_FIELD(minutesLeft);
  QRIB_FIELD(lockedRate);
  QRIB_FIELD(dropFileDir);
  QRIB_FIELD(alias);
  QRIB_BYTE(errorCorrecting);
  QRIB_FIELD(nodeNumber);
  QRIB_FIELD(irqOverride);
  QRIB_FIELD(comPort);
  QRIB_FIELD(commType);
  QRIB_FIELD(commHandle);
#undef QRIB_FIELD
#undef QRIB_BYTE
}

}  // namespace testing_setup
