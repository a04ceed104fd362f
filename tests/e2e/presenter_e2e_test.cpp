// The qrib binary on a pseudo-terminal as the sysop's terminal, and headless
// on pipes: what the sysop sees, the exit code, and the terminal given back.
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using qrib_test::pcColour;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

// The door starts in a directory of its own, which is removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qrib-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

constexpr int startMs = 5000;
constexpr int runMs = 15000;

// A node directory with a driver configuration, started for a local logon.
SessionOptions localLogon(const TempDir& dir) {
  std::ofstream(dir.path() + "/door.cfg") << "GAP\r\n.\r\nnot used\r\nnot used\r\n0\r\n";
  SessionOptions options;
  options.workingDirectory = dir.path();
  options.arguments = {"door.cfg", "/L"};
  return options;
}

// Logs on as the sysop and waits for the board's question.
void logOnAndReachThePrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForText("Please enter your name: ", startMs)) << door.screen().text();
  door.send("Ren\xc3\xa9 Sysop\r");  // é comes in as UTF-8 and is CP437 82h inside
  ASSERT_TRUE(door.waitForText(25, "[HOME] For Help", startMs)) << door.screen().text();
  ASSERT_TRUE(door.waitForText("Do you wish to add to the Qrib? ", startMs)) << door.screen().text();
}

// The cell where text starts on the screen, 1-based; (0, 0) when it is not there.
std::pair<int, int> find(qrib_test::TermScreen& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    const std::size_t at = screen.row(row).find(text);
    if (at != std::string::npos) return {static_cast<int>(at) + 1, row};
  }
  return {0, 0};
}

TEST(PresenterSmoke, TheSysopSeesTheDoorInColourAndGetsTheTerminalBack) {
  TempDir dir;
  PtySession door(localLogon(dir));
  logOnAndReachThePrompt(door);

  qrib_test::TermScreen& screen = door.screen();
  EXPECT_NE(screen.row(24).find("Ren\xc3\xa9 Sysop"), std::string::npos) << screen.text();
  const qrib_test::TermCell status = screen.cell(33, 25);
  EXPECT_EQ(status.text, "[");
  EXPECT_EQ(pcColour(status.foreground), 0);  // black on light grey
  EXPECT_EQ(pcColour(status.background), 7);
  const auto [column, row] = find(screen, "Do you wish");
  ASSERT_GT(row, 0);
  EXPECT_EQ(pcColour(screen.cell(column, row).foreground), 11);  // light cyan
  EXPECT_EQ(pcColour(screen.cell(column, row).background), 0);

  door.send("n");
  EXPECT_EQ(door.waitForExit(runMs), 0) << screen.text();
  const termios before = door.initialTerminalModes();
  const termios after = door.terminalModes();
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  // Back on the normal screen, with a cursor.
  EXPECT_EQ(screen.text().find("Qrib"), std::string::npos) << screen.text();
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(PresenterSmoke, CtrlCAtTheSysopsKeyboardIsCtrlBreak) {
  TempDir dir;
  PtySession door(localLogon(dir));
  logOnAndReachThePrompt(door);
  door.send("\x03");
  EXPECT_EQ(door.waitForExit(runMs), 255);
  EXPECT_NE(door.output().find("^C"), std::string::npos);
  EXPECT_NE(door.terminalModes().c_lflag & ICANON, 0u);
}

TEST(PresenterSmoke, ASmallTerminalShowsWhatFits) {
  TempDir dir;
  SessionOptions options = localLogon(dir);
  options.rows = 10;
  options.columns = 20;
  PtySession door(options);
  ASSERT_TRUE(door.waitForText("Please enter your", startMs)) << door.screen().text();
  door.send("Sysop\r");
  ASSERT_TRUE(door.waitForText("Do you wish to add t", startMs)) << door.screen().text();
  door.send("n");
  EXPECT_EQ(door.waitForExit(runMs), 0) << door.screen().text();
}

// 80 x 24 is a common terminal size: both status rows stay in view.
TEST(PresenterSmoke, BothStatusRowsShowOnAnEightyByTwentyFourTerminal) {
  TempDir dir;
  SessionOptions options = localLogon(dir);
  options.rows = 24;
  PtySession door(options);
  ASSERT_TRUE(door.waitForText("Please enter your name: ", startMs)) << door.screen().text();
  door.send("Sysop\r");
  ASSERT_TRUE(door.waitForText("Do you wish to add to the Qrib? ", startMs)) << door.screen().text();
  EXPECT_TRUE(door.waitForText(23, " Sysop ", startMs)) << door.screen().text();
  EXPECT_TRUE(door.waitForText(24, "[HOME] For Help", startMs)) << door.screen().text();
  EXPECT_TRUE(door.waitForText(24, "Time Left :", startMs)) << door.screen().text();
  door.send("n");
  EXPECT_EQ(door.waitForExit(runMs), 0) << door.screen().text();
}

TEST(PresenterSmoke, HeadlessWritesNothingToStandardOutput) {
  TempDir dir;
  SessionOptions options = localLogon(dir);
  options.sysopTerminal = false;
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(runMs), 0);
  EXPECT_EQ(door.output(), "");
}

}  // namespace
