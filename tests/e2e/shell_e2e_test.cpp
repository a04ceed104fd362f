// The sysop's shell on the real qrib binary: the caller reads the sysop's
// message while the shell runs, the sysop sees where to type EXIT, and the
// shell has the sysop's terminal on standard input, output and error and no
// other descriptor of the door's, even with an inherited line.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qrib_test::NodeDirectory;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string altD = "\x1b" "d";
const std::string dropped = "Your sysop has dropped to DOS.....";
const std::string banner = "Type EXIT to return to the door.....";

// What the door's command line needs, after the configuration file, for the
// sysop's Alt+D to run a shell: the shell is off unless the sysop turns it on.
const std::vector<std::string> shellArguments = {"--shell", "on"};

// A remote visit over a device line whose COMSPEC is the given program; the
// door's standard error is a pipe of its own, as a BBS's log would be.
SessionOptions shellVisit(const NodeDirectory& node, const fs::path& comspec) {
  SessionOptions options = node.overDevice();
  options.arguments.insert(options.arguments.end(), shellArguments.begin(), shellArguments.end());
  options.stderrToPipe = true;
  options.environment = {{"COMSPEC", comspec.string()}};
  return options;
}

// A shell script in the node directory.
fs::path writeScript(const NodeDirectory& node, const std::string& name, const std::string& body) {
  const fs::path script = node.path() / name;
  std::ofstream(script) << "#!/bin/sh\n" << body;
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

void toTheAddPrompt(PtySession& door) {
  ASSERT_TRUE(door.waitForLine("\x1b[6n", stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  ASSERT_TRUE(door.waitForText(addPrompt.substr(0, 20), stepMs));
}

void backAndDone(PtySession& door, std::size_t before) {
  // Back from the shell: the caller's screen is painted back, the visit goes on.
  ASSERT_TRUE(door.waitUntil([&] { return door.lineOutput().find("Do you wish to add", before) != std::string::npos; },
                             stepMs));
  door.sendToLine("n");
  ASSERT_TRUE(door.waitForLine("The Qrib 5.3", stepMs));
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

TEST(Shell, TheCallerReadsTheMessageAndTheSysopTheBannerWhileItRuns) {
  NodeDirectory node;
  // The shell waits for the sysop to press Enter; it says when it reads, so
  // that the Enter is not typed while the terminal is still changing hands.
  const fs::path script = writeScript(node, "shell.sh", "echo reading; read answer\n");
  PtySession door(shellVisit(node, script));
  toTheAddPrompt(door);
  const std::size_t before = door.lineOutput().size();
  door.send(altD);
  EXPECT_TRUE(door.waitForLine(dropped, stepMs));
  EXPECT_TRUE(door.waitForText(banner, stepMs));
  EXPECT_TRUE(door.waitForText("reading", stepMs));
  EXPECT_EQ(door.lineOutput().find("\x1b[2J", before), std::string::npos);  // not back yet
  door.send("\r");
  backAndDone(door, before);
}

TEST(Shell, AnInteractiveShellShowsItsPromptToTheSysop) {
  NodeDirectory node;
  SessionOptions options = shellVisit(node, "/bin/sh");
  options.environment.emplace_back("PS1", "qrib-shell$ ");
  PtySession door(options);
  toTheAddPrompt(door);
  const std::size_t before = door.lineOutput().size();
  door.send(altD);
  ASSERT_TRUE(door.waitForText("qrib-shell$ ", stepMs)) << door.errorOutput();
  door.send("exit\r");
  backAndDone(door, before);
  EXPECT_EQ(door.errorOutput().find("qrib-shell$"), std::string::npos);
}

// The shell's descriptors from `ls -l /proc/PID/fd`: number and target.
std::vector<std::pair<int, std::string>> readListing(const fs::path& path) {
  std::vector<std::pair<int, std::string>> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::size_t number = line.rfind(' ', arrow - 1);
    entries.emplace_back(std::stoi(line.substr(number + 1, arrow - number - 1)), line.substr(arrow + 4));
  }
  return entries;
}

struct LineSetting {
  const char* name;
  bool inherited;  // the line is a descriptor the door was started with
};

void PrintTo(const LineSetting& row, std::ostream* os) { *os << row.name; }

class ShellDescriptors : public ::testing::TestWithParam<LineSetting> {};

TEST_P(ShellDescriptors, AreTheSysopsTerminalAndNothingOfTheDoors) {
  NodeDirectory node;
  const fs::path listing = node.path() / "descriptors";
  // A child of the shell lists the shell's descriptors into a file (the
  // redirection in the child, so that it does not show in the list).
  const fs::path script =
      writeScript(node, "shell.sh", "sh -c 'ls -l /proc/$PPID/fd > \"$0\"' '" + listing.string() + "'\nexit 0\n");
  SessionOptions options = shellVisit(node, script);
  if (GetParam().inherited) {
    // The BBS hands the door the caller's line as descriptor 5.
    options.callerLineVariable = "QRIB_TEST_LINE";
    options.environment.emplace_back("DOOR_COM1", "fd:5");
    options.launcher = {"/bin/sh", "-c", "exec \"$@\" 5<>\"$QRIB_TEST_LINE\"", "sh"};
  }
  PtySession door(options);
  toTheAddPrompt(door);
  const std::size_t before = door.lineOutput().size();
  door.send(altD);
  backAndDone(door, before);

  const auto entries = readListing(listing);
  ASSERT_FALSE(entries.empty());
  std::string terminal;
  std::ostringstream all;
  for (const auto& [fd, target] : entries) all << fd << " " << target << "\n";
  for (const auto& [fd, target] : entries) {
    if (fd <= 2) {
      if (terminal.empty()) terminal = target;
      EXPECT_EQ(target, terminal) << all.str();  // one terminal on all three
    } else {
      EXPECT_EQ(target, script.string()) << all.str();  // only the shell's own script
    }
  }
  EXPECT_EQ(terminal.rfind("/dev/pts/", 0), 0u) << all.str();
  EXPECT_NE(terminal, door.linePath()) << all.str();
  int standard = 0;
  for (const auto& entry : entries) standard += entry.first <= 2 ? 1 : 0;
  EXPECT_EQ(standard, 3) << all.str();
}

INSTANTIATE_TEST_SUITE_P(Lines, ShellDescriptors,
                         ::testing::Values(LineSetting{"DeviceLine", false}, LineSetting{"InheritedLine", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
