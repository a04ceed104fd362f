// Whole local visits of the real qrib binary in the sample node directory,
// with a pseudo-terminal as the sysop's terminal: what the sysop sees, the
// board file byte for byte, and the exit code.
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using qrib_test::pcColour;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;

// A copy of examples/ in a directory of its own, removed afterwards.
class NodeDirectory {
 public:
  NodeDirectory() {
    std::string pattern = (fs::temp_directory_path() / "qrib-visit-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    for (const char* name : {"door.cfg", "qribs.cfg", "title.ans", "title.asc", "Qrib.dat"})
      fs::copy_file(fs::path(QRIB_SOURCE_DIR) / "examples" / name, path_ / name);
  }
  ~NodeDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;

  const fs::path& path() const { return path_; }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::string bytes(fs::file_size(path_ / name), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

std::string entry(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4,
                  const std::string& l5, const std::string& author) {
  return l1 + "\r\n" + l2 + "\r\n" + l3 + "\r\n" + l4 + "\r\n" + l5 + "\r\n" + author + "\r\n";
}

// The cell where text starts on the screen, 1-based; (0, 0) when it is not there.
std::pair<int, int> find(qrib_test::TermScreen& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    const std::size_t at = screen.row(row).find(text);
    if (at != std::string::npos) return {static_cast<int>(at) + 1, row};
  }
  return {0, 0};
}

int colourOf(qrib_test::TermScreen& screen, const std::string& text) {
  const auto [column, row] = find(screen, text);
  return row == 0 ? -2 : pcColour(screen.cell(column, row).foreground);
}

// Logs on as the sysop with the name given.
void logOn(PtySession& door, const std::string& name) {
  ASSERT_TRUE(door.waitForText("Please enter your name: ", stepMs)) << door.screen().text();
  door.send(name + "\r");
}

// Answers yes, types the five lines and saves.
void addEntry(PtySession& door, const std::string& lines) {
  ASSERT_TRUE(door.waitForText("Do you wish to add to the Qrib? ", stepMs)) << door.screen().text();
  door.send("y");
  ASSERT_TRUE(door.waitForText("grabs some spray paint... Make your mark!", stepMs)) << door.screen().text();
  door.send(lines);
  ASSERT_TRUE(door.waitForText("Do you wish to save this (Y/n)", stepMs)) << door.screen().text();
  door.send("\r");
}

SessionOptions localLogon(const NodeDirectory& dir) {
  SessionOptions options;
  options.workingDirectory = dir.path().string();
  options.arguments = {"door.cfg", "/L"};
  return options;
}

TEST(LocalVisit, AddsAnEntryToTheSampleBoard) {
  NodeDirectory dir;
  const std::string sampleBoard = dir.read("Qrib.dat");
  PtySession door(localLogon(dir));
  qrib_test::TermScreen& screen = door.screen();
  logOn(door, "Ann Sysop");

  // The ANSI title (a local visit always gets it), in its colours.
  ASSERT_TRUE(door.waitForText(21, "\xe2\x95\x9a\xe2\x95\x90", stepMs)) << screen.text();  // the frame's foot
  EXPECT_EQ(find(screen, "a wall for every caller of this BBS").second, 11) << screen.text();
  EXPECT_EQ(screen.row(1).substr(0, 3), "\xe2\x95\x94") << screen.text();  // the frame's corner
  EXPECT_EQ(pcColour(screen.cell(1, 1).foreground), 9);
  EXPECT_EQ(colourOf(screen, "\xe2\x96\x91\xe2\x96\x91\xe2\x96\x91"), 1);  // the shade band
  EXPECT_EQ(colourOf(screen, "Grab a can"), 11);
  if (getenv("QRIB_SHOW_SCREENS")) std::cout << screen.text();

  // The sample board in the sample settings' colours.
  ASSERT_TRUE(door.waitForText("Do you wish to add to the Qrib? ", stepMs)) << screen.text();
  EXPECT_EQ(screen.row(1).substr(0, 36), "First coat of paint on a fresh wall.");
  EXPECT_EQ(pcColour(screen.cell(1, 1).foreground), 11);
  EXPECT_EQ(screen.row(6).substr(0, 5), "Sysop");
  EXPECT_EQ(pcColour(screen.cell(1, 6).foreground), 14);
  std::string separator;
  for (int i = 0; i < 78; ++i) separator += "\xe2\x94\x80";
  EXPECT_EQ(screen.row(7).substr(0, separator.size() + 1), separator + " ");
  EXPECT_EQ(pcColour(screen.cell(1, 7).foreground), 9);
  EXPECT_EQ(screen.row(13).substr(0, 13), "Kilroy Wasere");
  if (getenv("QRIB_SHOW_SCREENS")) std::cout << screen.text();

  addEntry(door, "Hello from the sysop's chair\r\rTag: \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\rline four\rbye\r");
  ASSERT_TRUE(door.waitForText("Fresh paint! Your mark is up on the wall of the Qrib.", stepMs)) << screen.text();
  EXPECT_EQ(colourOf(screen, "Fresh paint!"), 14);
  ASSERT_TRUE(door.waitForText("The Qrib 5.3", stepMs)) << screen.text();
  EXPECT_EQ(colourOf(screen, "The Qrib 5.3"), 15);
  EXPECT_EQ(door.waitForExit(stepMs), 0) << screen.text();

  // Typed as UTF-8 at the sysop's terminal, stored in CP437.
  EXPECT_EQ(dir.read("Qrib.dat"),
            sampleBoard + entry("Hello from the sysop's chair", "", "Tag: \xB0\xB1\xB2", "line four", "bye", "Ann Sysop"));
}

TEST(LocalVisit, TheVisitThatListedThreeEntriesLeavesOnlyItsOwn) {
  NodeDirectory dir;
  dir.write("Qrib.dat", dir.read("Qrib.dat") + entry("third", "", "", "", "", "Someone"));
  PtySession door(localLogon(dir));
  logOn(door, "Bo");
  ASSERT_TRUE(door.waitForText("Someone", stepMs)) << door.screen().text();
  addEntry(door, "only me now\r\r\r\r\r");
  EXPECT_EQ(door.waitForExit(stepMs), 0) << door.screen().text();
  EXPECT_EQ(dir.read("Qrib.dat"), entry("only me now", "", "", "", "", "Bo"));
}

}  // namespace
