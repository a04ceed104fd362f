// What is on the disk before the caller is told: the door's writes, syncs
// and renames of files, recorded in order by a shim loaded into it, during a
// visit that saves an entry and trims the three it listed. The entry is
// synced to the board before "Fresh paint!" goes out; the trim's new board is
// written and synced before it is renamed over the board, and the directory
// is synced after.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
constexpr std::size_t none = static_cast<std::size_t>(-1);

std::string entries(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    for (int line = 1; line <= 5; ++line) text += "entry " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
    text += "Author " + std::to_string(n) + "\r\n";
  }
  return text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The first line from `from` on (or the last one before `before`) that is
// the text, or with a prefix, starts with it; none when there is none.
bool matches(const std::string& line, const std::string& text, bool prefix) {
  return prefix ? line.rfind(text, 0) == 0 : line == text;
}
std::size_t first(const std::vector<std::string>& trace, const std::string& text, std::size_t from = 0,
                  bool prefix = false) {
  for (std::size_t i = from; i < trace.size(); ++i)
    if (matches(trace[i], text, prefix)) return i;
  return none;
}
std::size_t lastBefore(const std::vector<std::string>& trace, const std::string& text, std::size_t before) {
  for (std::size_t i = before; i-- > 0;)
    if (matches(trace[i], text, false)) return i;
  return none;
}

TEST(SavedBoard, IsSyncedBeforeTheCallerIsToldAndTheTrimsNewBoardBeforeItsRename) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sync-tracing shim cannot be loaded ahead of the address sanitizer";
#endif
  NodeDirectory node;
  node.write("Qrib.dat", entries(3));
  SessionOptions options = node.overDevice();
  options.sysopTerminal = false;
  options.environment = {{"LD_PRELOAD", QRIB_SYNC_TRACE_SHIM}, {"QRIB_SYNC_TRACE", node.file("sync.trace").string()}};
  PtySession door(options);
  ASSERT_TRUE(door.waitForLine("\x1b[6n", stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine("Do you wish to add to the Qrib? ", stepMs));
  door.sendToLine("y");
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs));
  door.sendToLine("one\rtwo\rthree\rfour\rfive\r");
  ASSERT_TRUE(door.waitForLine("/n)", stepMs));
  door.sendToLine("\r");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  // The three listed are trimmed: the new entry is the board.
  EXPECT_EQ(node.read("Qrib.dat"), "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nBob Caller\r\n");

  const std::vector<std::string> trace = lines(node.read("sync.trace"));
  std::string shown;
  for (const std::string& line : trace) shown += line + "\n";
  const std::size_t quip = first(trace, "quip");
  ASSERT_NE(quip, none) << shown;
  const std::size_t appended = lastBefore(trace, "write Qrib.dat", quip);
  ASSERT_NE(appended, none) << shown;
  const std::size_t synced = first(trace, "fsync Qrib.dat", appended);
  EXPECT_LT(synced, quip) << "the entry was not synced before the caller was told\n" << shown;

  const std::size_t renamed = first(trace, "rename Qrib.dat.", synced, true);
  ASSERT_NE(renamed, none) << shown;
  const std::string newBoard = trace[renamed].substr(7, trace[renamed].find(' ', 7) - 7);
  EXPECT_EQ(trace[renamed], "rename " + newBoard + " Qrib.dat") << shown;
  const std::size_t written = lastBefore(trace, "write " + newBoard, renamed);
  ASSERT_NE(written, none) << shown;
  const std::size_t newSynced = first(trace, "fsync " + newBoard, written);
  EXPECT_LT(newSynced, renamed) << "the trim's new board was not synced before its rename\n" << shown;
  const std::string directory = node.path().filename().string() + "/";
  EXPECT_NE(first(trace, "fsync " + directory, renamed), none) << "the directory was not synced\n" << shown;
}

}  // namespace
