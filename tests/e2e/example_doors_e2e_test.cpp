// The example doors of examples/, each as built here against this tree's
// library and, once scripts/package.sh has run, as built against the
// installed package: what every door gets from the kit without a line of
// its own (--help and --version in its own name, usage errors in its name,
// a visit that ends properly when main returns), and UTF-8 text reaching
// the caller in the caller's charset.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qrib_test {
namespace {

constexpr int stepMs = 20000;

struct ExampleDoor {
  std::string name;
  std::string version;
  std::filesystem::path binary;
};

bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string(ci) != "false";
}

// The doors built here, then those scripts/package.sh built against the
// packaged library (required in CI, where the packages are built first).
std::vector<ExampleDoor> exampleDoors() {
  std::vector<ExampleDoor> doors = {{"lastcallers", "1.1", QRIB_EXAMPLE_lastcallers},
                                    {"oneliners", "1.0", QRIB_EXAMPLE_oneliners}};
  for (const auto& [name, version] : {std::pair{"lastcallers", "1.1"}, std::pair{"oneliners", "1.0"}}) {
    const std::filesystem::path packaged = std::filesystem::path(QRIB_SOURCE_DIR) / "build-deb" / name / name;
    if (std::filesystem::exists(packaged))
      doors.push_back({name, version, packaged});
    else if (runningInCi())
      ADD_FAILURE() << "scripts/package.sh has not built " << packaged;
  }
  return doors;
}

// The harness runs its program with the arguments after it: the shell drops
// that program ($0) and runs the example with the arguments.
SessionOptions runs(const ExampleDoor& door, SessionOptions options) {
  options.launcher = {"/bin/sh", "-c", "exec \"$QRIB_EXAMPLE\" \"$@\""};
  options.environment.emplace_back("QRIB_EXAMPLE", door.binary.string());
  return options;
}

SessionOptions withArguments(std::vector<std::string> arguments) {
  SessionOptions options;
  options.arguments = std::move(arguments);
  options.sysopTerminal = false;
  return options;
}

bool hasWatchSocket(const NodeDirectory& node) {
  for (const auto& entry : std::filesystem::directory_iterator(node.path()))
    if (entry.path().extension() == ".sock") return true;
  return false;
}

TEST(ExampleDoors, AnswerHelpVersionCheckWatchAndUsageErrorsInTheirOwnName) {
  for (const ExampleDoor& door : exampleDoors()) {
    SCOPED_TRACE(door.binary.string());
    {
      PtySession help(runs(door, withArguments({"--help"})));
      EXPECT_EQ(help.waitForExit(stepMs), 0);
      EXPECT_EQ(help.output().rfind("Usage: " + door.name + " [--SETTING VALUE]... CONFIG", 0), 0u) << help.output();
      EXPECT_NE(help.output().find("--check"), std::string::npos);
      EXPECT_NE(help.output().find("--log VALUE  (default " + door.name + ".log)"), std::string::npos);
      EXPECT_EQ(help.output().find("qrib "), std::string::npos) << help.output();
    }
    {
      PtySession version(runs(door, withArguments({"--version"})));
      EXPECT_EQ(version.waitForExit(stepMs), 0);
      EXPECT_EQ(version.output(), door.name + " " + door.version + "\n");
    }
    {
      NodeDirectory node;
      SessionOptions options = withArguments({"--check", node.config()});
      options.workingDirectory = node.path().string();
      PtySession check(runs(door, options));
      EXPECT_EQ(check.waitForExit(stepMs), 0);
      EXPECT_NE(check.output().find("\"userName\": \"Bob Caller\""), std::string::npos) << check.output();
      EXPECT_FALSE(std::filesystem::exists(node.file(door.name + ".log")));
    }
    {
      PtySession watch(runs(door, withArguments({"--watch", "1", "2"})));
      EXPECT_EQ(watch.waitForExit(stepMs), 2);
      EXPECT_EQ(watch.output() + watch.errorOutput(),
                door.name + ": --watch takes at most one node (" + door.name + " --help lists the options)\n");
    }
    {
      PtySession wrong(runs(door, withArguments({"--no-such-option"})));
      EXPECT_EQ(wrong.waitForExit(stepMs), 2);
      EXPECT_EQ(wrong.output() + wrong.errorOutput(), door.name + ": unknown option '--no-such-option' (" + door.name +
                                    " --help lists the options)\n");
    }
  }
}

// The doors return from main (or let the door value go out of scope) and
// never end the program by hand: the visit still ends as every ending does.
TEST(ExampleDoors, AStdioVisitThatReturnsFromMainEndsProperly) {
  for (const ExampleDoor& door : exampleDoors()) {
    SCOPED_TRACE(door.binary.string());
    NodeDirectory node;
    PtySession visit(runs(door, node.overStdio()));
    if (door.name == "oneliners") {
      ASSERT_TRUE(visit.waitForOutput("[Y/N] ", stepMs)) << visit.output();
      visit.send("n");
    }
    EXPECT_EQ(visit.waitForExit(stepMs), 0) << visit.output() << visit.errorOutput();
    const termios before = visit.initialTerminalModes();
    const termios after = visit.terminalModes();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    const std::string log = node.read(door.name + ".log");
    EXPECT_NE(log.find("visit ended: visit completed, exit code 0"), std::string::npos) << log;
    EXPECT_FALSE(hasWatchSocket(node));
    EXPECT_EQ(visit.errorOutput(), "");
  }
}

// A file error a door hands to fail() ends the visit in the door's name,
// with the error's exit code and the log's ending line saying why.
TEST(ExampleDoors, AFileErrorEndsTheVisitInTheDoorsName) {
  for (const ExampleDoor& door : exampleDoors()) {
    if (door.name != "lastcallers") continue;
    SCOPED_TRACE(door.binary.string());
    NodeDirectory node;
    std::filesystem::create_directory(node.file("LASTCALL.TXT"));
    PtySession visit(runs(door, node.overStdio()));
    EXPECT_EQ(visit.waitForExit(stepMs), 5) << visit.errorOutput();
    EXPECT_NE(visit.errorOutput().find("lastcallers: opening LASTCALL.TXT: "), std::string::npos)
        << visit.errorOutput();
    EXPECT_NE(visit.errorOutput().find("Runtime error 5"), std::string::npos) << visit.errorOutput();
    const std::string log = node.read("lastcallers.log");
    EXPECT_NE(log.find("visit ended: runtime error 5 (opening LASTCALL.TXT: "), std::string::npos) << log;
    EXPECT_FALSE(hasWatchSocket(node));
  }
}

TEST(ExampleDoors, UnicodeLiteralsReachTheCallerInTheCallersCharset) {
  struct Case {
    const char* charset;
    std::string heading;
    std::string farewell;
  };
  const Case cases[] = {
      {"cp437", "\xCD\xCD\xCD One-liners \xCD\xCD\xCD", "Salut, \x85 bient\x93t!"},
      {"utf8", "═══ One-liners ═══", "Salut, à bientôt!"},
  };
  for (const ExampleDoor& door : exampleDoors()) {
    if (door.name != "oneliners") continue;
    for (const Case& test : cases) {
      SCOPED_TRACE(door.binary.string() + " --charset " + test.charset);
      NodeDirectory node;
      SessionOptions options = node.overStdio();
      options.arguments = {"--charset", test.charset, node.config()};
      PtySession visit(runs(door, options));
      ASSERT_TRUE(visit.waitForOutput(test.heading, stepMs)) << visit.output();
      ASSERT_TRUE(visit.waitForOutput("[Y/N] ", stepMs)) << visit.output();
      visit.send("n");
      EXPECT_EQ(visit.waitForExit(stepMs), 0);
      EXPECT_NE(visit.output().find(test.farewell), std::string::npos) << visit.output();
    }
  }
}

TEST(ExampleDoors, OneLinersKeepsALineOnTheWallItsOwnSettingNames) {
  NodeDirectory node;
  node.write("door.cfg", node.read("door.cfg") + "wall WALL.TXT\r\n");
  node.write("WALL.TXT", "first!  -- Somebody\r\n");
  PtySession visit(runs({"oneliners", "1.0", QRIB_EXAMPLE_oneliners}, node.overStdio()));
  ASSERT_TRUE(visit.waitForOutput("first!  -- Somebody", stepMs)) << visit.output();
  ASSERT_TRUE(visit.waitForOutput("[Y/N] ", stepMs));
  visit.send("y");
  ASSERT_TRUE(visit.waitForOutput("\xAF ", stepMs)) << visit.output();
  visit.send("Hello wall\r");
  EXPECT_EQ(visit.waitForExit(stepMs), 0) << visit.output();
  EXPECT_EQ(node.read("WALL.TXT"), "first!  -- Somebody\r\nHello wall  -- Bob Caller\r\n");
  EXPECT_NE(node.read("oneliners.log").find("one-liner added: \"Hello wall\""), std::string::npos)
      << node.read("oneliners.log");
}

}  // namespace
}  // namespace qrib_test
