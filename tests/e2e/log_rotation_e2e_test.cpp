// The visit log rotated under a running door, as logrotate does it: renamed
// away (the door's next line makes a new log by the name), or copied and
// truncated. The sysop's F7 writes a log line at each press; between the
// presses the log is rotated. Every line of the visit is in one of the
// files, whole and once, and none is torn or written into a hole.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string f7 = "\x1b[18~";
const std::string gave = "sysop gave 5 minutes: time left ";
constexpr int presses = 40;

std::string contents(const fs::path& path) { return fs::exists(path) ? qrib_test::readFile(path) : std::string(); }

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every line of a log file is a whole log line, and the file ends
// with a line's end: nothing torn, no hole of NUL bytes, no line run into
// another.
void expectWholeLines(const std::string& file, const std::string& name) {
  static const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \d+ [^\r]*)");
  EXPECT_TRUE(file.empty() || file.back() == '\n') << name << " ends in a torn line";
  EXPECT_EQ(file.find('\0'), std::string::npos) << name << " has a hole";
  std::istringstream lines(file);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, whole)) << name << ": " << line;
    EXPECT_EQ(count(line, " node "), 1) << name << ": " << line;
  }
}

enum class Rotation { rename, copyTruncate };

class RotatedLog : public ::testing::TestWithParam<Rotation> {};

TEST_P(RotatedLog, LosesNoLineOfTheVisitAndTearsNone) {
  NodeDirectory node;
  const fs::path log = node.file("Qrib.log");
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  ASSERT_TRUE(door.waitUntil([&] { return contents(log).find("visit started") != std::string::npos; }, stepMs));

  // The rotated files, oldest first, as logrotate numbers them the other way.
  std::vector<std::string> rotated;
  const auto rotate = [&] {
    const fs::path old = node.file("Qrib.log." + std::to_string(rotated.size() + 1));
    if (GetParam() == Rotation::rename) {
      fs::rename(log, old);
      rotated.push_back(old.string());
      return;
    }
    // copytruncate: what comes between the copy and the cut is lost by
    // design, so the cut comes only once the door has written its line.
    fs::copy_file(log, old);
    ASSERT_EQ(truncate(log.c_str(), 0), 0);
    rotated.push_back(old.string());
  };
  const auto everything = [&] {
    std::string all;
    for (const std::string& name : rotated) all += contents(name);
    return all + contents(log);
  };
  for (int press = 1; press <= presses; ++press) {
    door.send(f7);
    ASSERT_TRUE(door.waitUntil([&] { return count(everything(), gave) == press; }, stepMs)) << "press " << press;
    rotate();
  }
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);

  const std::string all = everything();
  EXPECT_EQ(count(all, "visit started"), 1);
  EXPECT_EQ(count(all, gave), presses);
  EXPECT_EQ(count(all, "entry declined"), 1);
  EXPECT_EQ(count(all, "visit ended"), 1);
  // Each press's line once: each has a time left of its own.
  std::set<std::string> pressLines;
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);)
    if (line.find(gave) != std::string::npos) pressLines.insert(line.substr(line.find(gave)));
  EXPECT_EQ(pressLines.size(), static_cast<std::size_t>(presses));
  for (const std::string& name : rotated) expectWholeLines(contents(name), name);
  expectWholeLines(contents(log), log.string());
}

INSTANTIATE_TEST_SUITE_P(Logrotate, RotatedLog, ::testing::Values(Rotation::rename, Rotation::copyTruncate),
                         [](const auto& row) { return std::string(row.param == Rotation::rename ? "Renamed" : "CopiedAndTruncated"); });

// While the sysop's keys come as fast as the door takes them, the log is
// renamed away or cut over and over: whatever the timing, no line is ever
// torn or written into a hole, and (renamed) none is lost.
TEST_P(RotatedLog, AtAnyMomentNeverTearsALine) {
  NodeDirectory node;
  const fs::path log = node.file("Qrib.log");
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  std::string keys;
  for (int press = 0; press < presses; ++press) keys += f7;
  door.send(keys);
  std::vector<std::string> rotated;
  std::string cut;  // what each cut threw away, as a copy would have kept it
  const auto everything = [&] {
    std::string all = cut;
    for (const std::string& name : rotated) all += contents(name);
    return all + contents(log);
  };
  // Until the last press's line is in (a cut may lose a line: then until
  // the turns run out).
  const std::string lastLine = gave + std::to_string(30 + 5 * presses) + " min";
  for (int turn = 0; turn < 2000 && everything().find(lastLine) == std::string::npos; ++turn) {
    if (fs::exists(log)) {
      if (GetParam() == Rotation::rename) {
        const fs::path old = node.file("Qrib.log." + std::to_string(rotated.size() + 1));
        fs::rename(log, old);
        rotated.push_back(old.string());
      } else {
        // What the cut removes is read back first; a line the door appends
        // between the read and the cut goes with it (copytruncate's own
        // loss), so here only the lines' wholeness is checked.
        const std::string before = contents(log);
        ASSERT_EQ(truncate(log.c_str(), 0), 0);
        expectWholeLines(before, "a cut log");
        cut += before;
      }
    }
    door.pump(5);
  }
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  std::string all = cut;
  for (const std::string& name : rotated) {
    const std::string file = contents(name);
    expectWholeLines(file, name);
    all += file;
  }
  expectWholeLines(contents(log), log.string());
  all += contents(log);
  if (GetParam() == Rotation::rename) {
    EXPECT_EQ(count(all, gave), presses);
    EXPECT_EQ(count(all, "visit ended"), 1);
  }
}

}  // namespace
