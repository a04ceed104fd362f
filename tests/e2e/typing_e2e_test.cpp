// A caller typing an entry as people do: correcting with DEL and Backspace,
// pressing cursor keys, F1 and Esc on the way, and a terminal whose late
// answer to the ANSI probe arrives at the add prompt. What the caller's
// screen shows, what the sysop's screen shows and what the board holds must
// agree.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;
using qrib_test::TermScreen;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n";
const std::string report = "\x1b[1;1R";
const std::string addPrompt = "Do you wish to add to the Qrib? ";

// The caller's terminal: draws what the door sends (as UTF-8, the door's
// charset here) and answers the probe when asked to.
struct CallerScreen {
  PtySession& door;
  TermScreen screen{25, 80, true};
  std::size_t fed = 0;
  void sync() {
    const std::string& out = door.lineOutput();
    if (fed < out.size()) screen.feed(std::string_view(out).substr(fed));
    fed = out.size();
  }
  bool waitFor(const std::string& bytes, int ms = stepMs) {
    return door.waitUntil([&] {
      sync();
      return door.lineOutput().find(bytes) != std::string::npos;
    }, ms);
  }
};

bool hasRow(TermScreen& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows(); ++row)
    if (screen.row(row) == text + std::string(static_cast<std::size_t>(screen.columns()) - text.size(), ' ')) return true;
  return false;
}

std::string screenText(TermScreen& screen) { return screen.text(); }

struct Typing {
  std::string keys;   // what the caller's terminal sends for the line, Enter included
  std::string kept;   // what the line holds
  int pauseMs = 0;    // then, after this much silence, the rest
  std::string rest;
};

// Five lines: erasing with DEL and with Backspace, cursor keys, function keys
// (SS3 and CSI forms), and a lone Esc followed a moment later by typing.
const std::vector<Typing> entry = {
    {"abcdxyz\x7f\x7f\x7f\r", "abcd", 0, {}},
    {"Hello wrold\b\b\b\borld!\x7f\r", "Hello world", 0, {}},
    {"up\x1b[Aand\x1b[D\x1b[Ddown\x1b[B\x1b[C\r", "upanddown", 0, {}},
    {"F1\x1bOP key\x1b[11~s\x1b[1;5C\r", "F1 keys", 0, {}},
    {"esc\x1b", "escape", 500, "ape\r"},
};

TEST(Typing, CorrectionsAndCursorKeysLeaveBothScreensAsTheBoard) {
  NodeDirectory node;
  const std::string before = node.read("Qrib.dat");
  SessionOptions options = node.overDevice();
  options.arguments.insert(options.arguments.begin(), {"--charset", "utf8"});
  PtySession door(options);
  CallerScreen caller{door};
  ASSERT_TRUE(caller.waitFor(probe));
  door.sendToLine(report);
  ASSERT_TRUE(caller.waitFor(addPrompt));
  door.sendToLine("y");
  ASSERT_TRUE(caller.waitFor("Make your mark!"));
  for (const Typing& line : entry) {
    const std::size_t sent = door.lineOutput().size();
    door.sendToLine(line.keys);
    if (!line.rest.empty()) {
      door.waitUntil([] { return false; }, line.pauseMs);
      door.sendToLine(line.rest);
    }
    // The line is done when its Enter is echoed.
    ASSERT_TRUE(door.waitUntil([&] { return door.lineOutput().find("\r\n", sent) != std::string::npos; }, stepMs));
  }
  ASSERT_TRUE(caller.waitFor("/n)"));
  ASSERT_TRUE(door.waitForText("/n)", stepMs));
  caller.sync();
  for (const Typing& line : entry) {
    EXPECT_TRUE(hasRow(caller.screen, line.kept)) << "caller's screen, " << line.kept << "\n" << screenText(caller.screen);
    EXPECT_TRUE(hasRow(door.screen(), line.kept)) << "sysop's screen, " << line.kept << "\n" << screenText(door.screen());
  }
  door.sendToLine("Y");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  std::string stored;
  for (const Typing& line : entry) stored += line.kept + "\r\n";
  EXPECT_EQ(node.read("Qrib.dat"), before + stored + "Bob Caller\r\n");
}

// The caller's terminal answers the probe only after the door stopped
// waiting for it: the answer comes at the add prompt and is no answer to it.
TEST(Typing, ALateProbeAnswerIsNoAnswerToThePrompt) {
  NodeDirectory node;
  PtySession door(node.overDevice());
  CallerScreen caller{door};
  ASSERT_TRUE(caller.waitFor(probe));
  ASSERT_TRUE(caller.waitFor(addPrompt));
  door.sendToLine("\x1b[24;80R");
  door.waitUntil([] { return false; }, 500);
  door.sendToLine("y");
  EXPECT_TRUE(caller.waitFor("Make your mark!"));
  door.hangUpLine();
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

}  // namespace
