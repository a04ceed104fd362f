// The second door, examples/lastcallers, as scripts/package.sh leaves it:
// built outside this tree against the packaged driver library. The test
// builds nothing; without that binary it is skipped on a developer's
// machine, and fails in CI (CI set in the environment), where the packages
// are built first.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qrib_test {
namespace {

// Where scripts/package.sh builds the example.
const std::filesystem::path examplePath =
    std::filesystem::path(QRIB_SOURCE_DIR) / "build-deb" / "lastcallers" / "lastcallers";

bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string(ci) != "false";
}
// Generous: the door pauses a moment after the list on a loaded machine.
constexpr int stepMs = 20000;

std::string numberedCallers(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) lines += "Caller " + std::to_string(i) + "  2026-01-01 10:00\r\n";
  return lines;
}

TEST(LastCallers, NotesTheCallerAndShowsTheLastTen) {
  if (!std::filesystem::exists(examplePath)) {
    if (runningInCi()) FAIL() << "scripts/package.sh has not built " << examplePath;
    GTEST_SKIP() << "scripts/package.sh has not built " << examplePath;
  }
  NodeDirectory node;
  node.write("LASTCALL.TXT", numberedCallers(1, 12));
  SessionOptions options = node.overDevice();
  // The harness runs its program with the arguments after it: the shell
  // drops that program ($0) and runs the example with the arguments.
  options.launcher = {"/bin/sh", "-c", "exec \"$QRIB_EXAMPLE\" \"$@\""};
  options.environment.emplace_back("QRIB_EXAMPLE", examplePath.string());
  PtySession door(options);
  ASSERT_TRUE(door.waitForLine("The last callers", stepMs));
  ASSERT_TRUE(door.waitForLine("Bob Caller  ", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  const std::string& shown = door.lineOutput();
  // Twelve were there and this caller makes thirteen: the first three are off.
  EXPECT_EQ(shown.find("Caller 3 "), std::string::npos);
  EXPECT_NE(shown.find("Caller 4 "), std::string::npos);
  EXPECT_NE(shown.find("Caller 12 "), std::string::npos);
  const std::string log = node.read("LASTCALL.TXT");
  EXPECT_EQ(log.rfind(numberedCallers(1, 12), 0), 0u) << log;
  EXPECT_NE(log.find("Bob Caller  ", numberedCallers(1, 12).size()), std::string::npos) << log;
}

}  // namespace
}  // namespace qrib_test
