// The real qrib binary with the caller's line a socket and the caller on an
// xterm-like terminal (libvterm): what real clients send (Enter as CR LF or
// CR NUL, Backspace as DEL) and what they show, against what the sysop's
// terminal, a pseudo-terminal as a BBS gives a door, shows and the board stores.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/socket_caller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qrib_test::PtySession;
using qrib_test::SessionOptions;
using qrib_test::SocketCaller;

constexpr int stepMs = 15000;
constexpr int outputRows = 23;  // the rows the caller and the sysop share
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string morePrompt = "<S>top, <N>onstop, <ENTER> to continue";
const std::string lineEnd = "\x1b[0;37;40m\r\n";
const std::string f10 = "\x1b[21~", altD = "\x1b" "d";

class Node : public qrib_test::NodeDirectory {
 public:
  explicit Node(const qrib_test::DoorSysCaller& who = {}) : NodeDirectory(who) {}
  // The door under a BBS: its terminal a pseudo-terminal (the sysop's), the
  // caller a socket handed down as COM1.
  SessionOptions options(const SocketCaller& caller) const {
    SessionOptions options;
    options.arguments = {"--shell", "on", config()};
    options.workingDirectory = path().string();
    options.environment = {{"DOOR_COM1", caller.lineSetting()}, {"COMSPEC", "/bin/true"}};
    return options;
  }
  // A title screen long enough for a more-prompt.
  void writeLongTitle() const {
    std::string title;
    for (int line = 1; line <= 30; ++line) title += "Title line " + std::to_string(line) + "\r\n";
    write("title.ans", title);
  }
};

// Rows 1 to 23 of the caller's terminal and of the sysop's, side by side.
std::string bothScreens(SocketCaller& caller, PtySession& door) {
  std::string text;
  for (int row = 1; row <= outputRows; ++row)
    text += "caller |" + caller.screen().row(row) + "|\nsysop  |" + door.screen().row(row) + "|\n";
  return text;
}

bool screensAgree(SocketCaller& caller, PtySession& door) {
  for (int row = 1; row <= outputRows; ++row)
    if (caller.screen().row(row) != door.screen().row(row)) return false;
  return true;
}

bool onScreen(qrib_test::TermScreen& screen, const std::string& text) {
  return screen.text().find(text) != std::string::npos;
}

struct EnterCase {
  const char* name;
  std::string moreEnter;   // what the client sends for Enter at the more-prompt
  std::string enter;       // and at the end of each line
  std::string saveAnswer;  // the key at "Do you wish to save this (Y/n)"
  bool saved;
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class RealClients : public ::testing::TestWithParam<EnterCase> {};

// The more-prompt, five lines with a typo taken back by DEL, the save prompt:
// every Enter is one key, the DEL erases on both screens and in the board.
TEST_P(RealClients, EnterIsOneKeyAndDeleteErases) {
  const EnterCase& c = GetParam();
  Node node;
  node.writeLongTitle();
  const std::string board = node.read("Qrib.dat");
  SocketCaller caller;
  PtySession door(node.options(caller));
  caller.closeDoorsEnd();
  caller.watchAlongside(door);

  ASSERT_TRUE(caller.waitFor(morePrompt, stepMs));
  caller.send(c.moreEnter);
  ASSERT_TRUE(caller.waitFor(addPrompt, stepMs));
  // The rest of the Enter must not have answered the add question.
  EXPECT_FALSE(caller.waitFor("The Qrib 5.3", 1500)) << "the add prompt was answered without a key";
  caller.send("y");
  ASSERT_TRUE(caller.waitFor("Make your mark!", stepMs));

  const std::vector<std::string> typed = {"typo herX\x7f" "e", "second", "", "fourth", "fifth"};
  const std::vector<std::string> stored = {"typo here", "second", "", "fourth", "fifth"};
  for (const std::string& line : typed) {
    const std::size_t from = caller.received().size();
    caller.send(line + c.enter);
    ASSERT_TRUE(caller.waitFor(lineEnd, stepMs, from)) << line;
  }
  ASSERT_TRUE(caller.waitFor("/n)", stepMs));
  EXPECT_TRUE(caller.waitUntil([&] { return onScreen(caller.screen(), "typo here "); }, stepMs))
      << caller.screen().text();
  EXPECT_TRUE(caller.waitUntil([&] { return onScreen(door.screen(), "typo here "); }, stepMs)) << door.screen().text();
  EXPECT_FALSE(onScreen(caller.screen(), "herX"));
  caller.send(c.saveAnswer);
  ASSERT_TRUE(caller.waitFor("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);

  std::string entry;
  for (const std::string& line : stored) entry += line + "\r\n";
  EXPECT_EQ(node.read("Qrib.dat"), c.saved ? board + entry + "Bob Caller\r\n" : board);
}

INSTANTIATE_TEST_SUITE_P(Enter, RealClients,
                         ::testing::Values(EnterCase{"CrLfThenNo", "\r\n", "\r\n", "n", false},
                                           EnterCase{"CrNulThenNo", std::string("\r\0", 2), std::string("\r\0", 2), "n", false},
                                           EnterCase{"CrLfThenYes", "\r\n", "\r\n", "y", true},
                                           EnterCase{"CrNulThenYes", std::string("\r\0", 2), std::string("\r\0", 2), "Y", true},
                                           EnterCase{"LinesEndInCrLfThenNo", "\r", "\r\n", "n", false},
                                           EnterCase{"PlainCrThenYes", "\r", "\r", "y", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A caller whose terminal does not home the cursor on ESC "[2J" sees what the
// sysop sees: the listing, the split chat, and the repaints after the chat
// and after the shell.
TEST(CallerTerminal, ShowsTheSysopsScreenAfterEveryClear) {
  Node node;
  SocketCaller caller;
  PtySession door(node.options(caller));
  caller.closeDoorsEnd();
  caller.watchAlongside(door);
  const auto agree = [&](const char* when) {
    EXPECT_TRUE(caller.waitUntil([&] { return screensAgree(caller, door); }, stepMs))
        << when << "\n" << bothScreens(caller, door);
  };

  ASSERT_TRUE(caller.waitFor(addPrompt, stepMs));
  agree("the board listing");

  std::size_t from = caller.received().size();
  door.send(f10);
  ASSERT_TRUE(caller.waitFor(" Chat Mode ", stepMs, from));
  door.send("hello caller");
  ASSERT_TRUE(caller.waitFor("hello caller", stepMs, from));
  caller.send("hi sysop");
  ASSERT_TRUE(caller.waitFor("hi sysop", stepMs, from));
  agree("the split chat");

  from = caller.received().size();
  door.send("\x1b");
  ASSERT_TRUE(caller.waitFor(addPrompt, stepMs, from));
  agree("the repaint after the chat");

  from = caller.received().size();
  door.send(altD);
  ASSERT_TRUE(caller.waitFor("Your sysop has dropped to DOS.....", stepMs, from));
  ASSERT_TRUE(caller.waitFor(addPrompt, stepMs, from));
  agree("the repaint after the shell");

  caller.send("n");
  ASSERT_TRUE(caller.waitFor("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

// The status line shows the caller's name as glyphs: a BEL in it never rings
// the sysop's bell, though every wait for a key redraws the status line.
TEST(CallerTerminal, BellInTheCallersNameNeverRingsTheSysop) {
  Node node({.name = "Bob Ca\x07ller"});
  SocketCaller caller;
  PtySession door(node.options(caller));
  caller.closeDoorsEnd();
  caller.watchAlongside(door);
  ASSERT_TRUE(caller.waitFor(addPrompt, stepMs));
  caller.send("y");
  ASSERT_TRUE(caller.waitFor("Make your mark!", stepMs));
  for (char c : std::string("several keys")) {
    const std::size_t from = caller.received().size();
    caller.send(std::string(1, c));
    ASSERT_TRUE(caller.waitFor(std::string(1, c), stepMs, from));
  }
  EXPECT_TRUE(caller.waitUntil([&] { return door.screen().row(24).find("Bob Ca\u2022ller") != std::string::npos; }, stepMs))
      << door.screen().row(24);
  EXPECT_EQ(door.output().find('\a'), std::string::npos);
  EXPECT_EQ(door.output().find("\x1b[?5h"), std::string::npos);  // nor a visible bell
}

}  // namespace
