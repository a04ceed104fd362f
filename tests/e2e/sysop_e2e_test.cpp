// The sysop's keys on the real qrib binary: a pseudo-terminal is the sysop's
// terminal, a second one the caller's line.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string f6 = "\x1b[17~", f7 = "\x1b[18~", f9 = "\x1b[20~", f10 = "\x1b[21~", home = "\x1b[1~", altD = "\x1b" "d";

// A remote caller at 9600 on COM1, the line a pseudo-terminal.
class Node : public qrib_test::NodeDirectory {
 public:
  Node() : NodeDirectory({.name = "Cara Caller", .rate = "9600"}) {}
  SessionOptions options() const { return overDevice(); }
};

// Starts a visit and brings it to the add prompt.
void toTheAddPrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForLine("\x1b[6n", stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  ASSERT_TRUE(door.waitForText(addPrompt.substr(0, 20), stepMs));
}

TEST(SysopKeys, TimeKeysHomeAndQuit) {
  Node node;
  PtySession door(node.options());
  toTheAddPrompt(door);
  EXPECT_TRUE(door.waitForText(25, "Time Left : 30", stepMs));
  door.send(f7);
  EXPECT_TRUE(door.waitForText(25, "Time Left : 35", stepMs));
  door.send(f6 + f6);
  EXPECT_TRUE(door.waitForText(25, "Time Left : 25", stepMs));
  door.send(home);
  EXPECT_TRUE(door.waitForText(24, "[F6] Take 5 Minutes", stepMs));
  EXPECT_TRUE(door.waitForText(25, "[F10] Chat Mode", stepMs));
  door.send("\x1b[H");  // Home as another terminal sends it
  EXPECT_TRUE(door.waitForText(25, "[HOME] For Help", stepMs));
  EXPECT_EQ(door.screen().row(24).find("Take 5"), std::string::npos);
  const std::size_t sent = door.lineOutput().size();
  door.send(f9);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  // Nothing but the colour reset of the exit reaches the caller after F9.
  EXPECT_EQ(door.lineOutput().substr(sent), "\x1b[0;37;40m");
}

TEST(SysopKeys, ChatOnBothSidesEndedWithEsc) {
  Node node;
  PtySession door(node.options());
  toTheAddPrompt(door);
  door.send(f10);
  ASSERT_TRUE(door.waitForLine(" Chat Mode ", stepMs));
  EXPECT_TRUE(door.waitForText(11, "[ Chat Mode ]", stepMs));
  door.send("hi there");
  ASSERT_TRUE(door.waitForLine("hi there", stepMs));
  EXPECT_TRUE(door.waitForText(1, "hi there", stepMs));
  door.sendToLine("hello sysop");
  EXPECT_TRUE(door.waitForText(12, "hello sysop", stepMs));
  EXPECT_TRUE(door.waitForLine("hello sysop", stepMs));  // echoed to the caller too
  const std::size_t beforeEsc = door.lineOutput().size();
  door.send("\x1b");
  // The caller's screen is cleared and painted back with what it showed.
  ASSERT_TRUE(door.waitUntil(
      [&] { return door.lineOutput().find("Do you wish to add to the Qrib?", beforeEsc) != std::string::npos; }, stepMs));
  EXPECT_NE(door.lineOutput().find("\x1b[2J", beforeEsc), std::string::npos);
  EXPECT_TRUE(door.waitForText(addPrompt.substr(0, 20), stepMs));
  EXPECT_EQ(door.screen().row(11).find("Chat Mode"), std::string::npos);
  // The interrupted wait goes on: the caller still answers the add prompt.
  door.sendToLine("n");
  ASSERT_TRUE(door.waitForLine("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

TEST(SysopKeys, ShellFromComspecThenTheDoorGoesOn) {
  Node node;
  const fs::path mark = node.path() / "shell-ran";
  const fs::path script = node.path() / "shell.sh";
  std::ofstream(script) << "#!/bin/sh\necho ran > '" << mark.string() << "'\ncd /\n";
  fs::permissions(script, fs::perms::owner_all);
  SessionOptions options = node.options();
  options.arguments.insert(options.arguments.begin(), {"--shell", "on"});
  options.environment = {{"COMSPEC", script.string()}};
  PtySession door(options);
  toTheAddPrompt(door);
  const std::size_t before = door.lineOutput().size();
  door.send(altD);
  ASSERT_TRUE(door.waitForLine("Your sysop has dropped to DOS.....", stepMs));
  // Back from the shell, the caller's screen is cleared and painted back.
  ASSERT_TRUE(door.waitForLine("\x1b[2J", stepMs));
  ASSERT_TRUE(door.waitUntil([&] { return door.lineOutput().find("Do you wish to add", before) != std::string::npos; },
                             stepMs));
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_TRUE(door.waitForText(addPrompt.substr(0, 20), stepMs));
  // The door went on in its own directory, though the shell left it.
  door.sendToLine("y");
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs));
  door.sendToLine("a\rb\rc\rd\re\r\r");
  ASSERT_TRUE(door.waitForLine("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  std::ifstream board(node.path() / "Qrib.dat", std::ios::binary);
  std::string content;
  std::getline(board, content, '\0');
  EXPECT_NE(content.find("a\r\nb\r\nc\r\nd\r\ne\r\nCara Caller\r\n"), std::string::npos);
}

TEST(SysopKeys, CallersBytesAreNeverSysopKeys) {
  Node node;
  SessionOptions options = node.options();
  const fs::path mark = node.path() / "shell-ran";
  options.environment = {{"COMSPEC", "/bin/touch"}};  // would make no mark; it must not run at all
  PtySession door(options);
  toTheAddPrompt(door);
  // Every sysop key as a terminal sends it, and the PC's two-byte form.
  door.sendToLine(f9 + f10 + altD + f6 + home + std::string("\0\x43\0\x20", 4));
  // The first byte (ESC) answers the add prompt: the door closes the visit.
  ASSERT_TRUE(door.waitForLine("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(door.lineOutput().find("Chat Mode"), std::string::npos);
  EXPECT_EQ(door.lineOutput().find("dropped to DOS"), std::string::npos);
  EXPECT_FALSE(fs::exists(mark));
}

}  // namespace

// Under a BBS that runs doors on a pseudo-terminal, a drop file with a
// connect rate of 0 makes a local visit, and the terminal the door takes as
// the sysop's may have a caller behind it. What that terminal types must not
// reach a shell unless the sysop enabled it.
TEST(SysopKeys, NoShellUnlessEnabled) {
  qrib_test::NodeDirectory node({.name = "Cara Caller", .rate = "0"});
  const fs::path mark = node.path() / "shell-ran";
  const fs::path script = node.path() / "shell.sh";
  std::ofstream(script) << "#!/bin/sh\necho ran > '" << mark.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  for (const bool viaFile : {false, true}) {
    SCOPED_TRACE(viaFile ? "shell off in door.cfg" : "shell not given");
    if (viaFile) node.write("door.cfg", node.read("door.cfg") + "; the BBS's terminal\r\nshell off\r\n");
    SessionOptions options;
    options.arguments = {node.config()};
    options.workingDirectory = node.path().string();
    options.environment = {{"COMSPEC", script.string()}, {"SHELL", script.string()}};
    PtySession door(options);
    ASSERT_TRUE(door.waitForText(addPrompt.substr(0, 20), stepMs));
    door.send(altD);
    door.send(home);
    EXPECT_TRUE(door.waitForText(24, "[ALT]+[D] Shell (Off)", stepMs));
    door.send("n");
    EXPECT_EQ(door.waitForExit(stepMs), 0);
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_EQ(door.output().find("Type EXIT"), std::string::npos);
  }
}
