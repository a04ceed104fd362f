// Remote visits of the real qrib binary: a pseudo-terminal is the caller's
// line (the test holds its other end as the caller), another the sysop's
// terminal, or the caller is the door's standard input and output.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;
const std::string probe = "\x1b[6n\b \b\b \b\b \b\b \b";
const std::string addPrompt = "Do you wish to add to the Qrib? ";

using Node = qrib_test::NodeDirectory;
using qrib_test::DoorSysCaller;
using qrib_test::readFile;

// The caller's side of a line: the device's other end, or the terminal the
// door has as standard input and output.
struct Caller {
  PtySession& door;
  bool stdio;
  void send(const std::string& bytes) {
    if (stdio)
      door.send(bytes);
    else
      door.sendToLine(bytes);
  }
  bool waitFor(const std::string& bytes, int ms = stepMs) {
    return stdio ? door.waitForOutput(bytes, ms) : door.waitForLine(bytes, ms);
  }
  const std::string& received() const { return stdio ? door.output() : door.lineOutput(); }
};

const std::string typedLines[5] = {"Hello from the line", "second", "", "fourth line", "fifth"};

// A whole visit that answers the probe and adds an entry.
void visitAddingAnEntry(Caller caller) {
  ASSERT_TRUE(caller.waitFor(probe));
  caller.send("\x1b[1;1R");
  ASSERT_TRUE(caller.waitFor(addPrompt));
  caller.send("y");
  ASSERT_TRUE(caller.waitFor("Make your mark!"));
  for (const std::string& line : typedLines) {
    caller.send(line + "\r");
    ASSERT_TRUE(caller.waitFor(line + "\x1b[0;37;40m\r\n"));
  }
  ASSERT_TRUE(caller.waitFor("/n)"));
  caller.send("\r");
  ASSERT_TRUE(caller.waitFor("The Qrib 5.3"));
  EXPECT_EQ(caller.door.waitForExit(stepMs), 0);
}

std::string expectedBoard(const std::string& before) {
  std::string entry;
  for (const std::string& line : typedLines) entry += line + "\r\n";
  return before + entry + "Bob Caller\r\n";
}

// The bytes a caller receives for the whole visit, kept so that any change
// in what callers see shows up in review. QRIB_UPDATE_GOLDEN=1 rewrites it.
void compareWithGolden(const std::string& received) {
  const fs::path golden = fs::path(QRIB_SOURCE_DIR) / "tests/e2e/golden/remote_visit.bin";
  if (const char* update = std::getenv("QRIB_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << received;
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << "missing " << golden << " (run with QRIB_UPDATE_GOLDEN=1 to write it)";
  const std::string expected = readFile(golden);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "what the caller receives changed; first difference at byte "
                                    << std::mismatch(received.begin(), received.end(), expected.begin(), expected.end()).first -
                                           received.begin();
}

TEST(RemoteVisit, DoorSysAt2400OverADevice) {
  Node node;
  const std::string before = node.read("Qrib.dat");
  PtySession door(node.overDevice());
  visitAddingAnEntry({door, false});
  EXPECT_EQ(node.read("Qrib.dat"), expectedBoard(before));
  compareWithGolden(door.lineOutput());
  // The sysop watched it all: the status line shows the caller and the rate.
  EXPECT_NE(door.output().find("Bob Caller"), std::string::npos);
}

TEST(RemoteVisit, TheSameVisitOverStandardInputAndOutput) {
  Node node;
  const std::string before = node.read("Qrib.dat");
  PtySession door(node.overStdio());
  visitAddingAnEntry({door, true});
  EXPECT_EQ(node.read("Qrib.dat"), expectedBoard(before));
  // Nothing but the caller's bytes reached standard output: the same bytes
  // the device visit sends, and no sysop screen.
  compareWithGolden(door.output());
  EXPECT_EQ(door.errorOutput(), "");
}

TEST(RemoteVisit, CallerWhoNeverAnswersTheProbeGetsThePlainTitle) {
  Node node;
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  const auto probed = std::chrono::steady_clock::now();
  const std::string plainTitle = node.read("title.asc").substr(0, 40);
  ASSERT_TRUE(door.waitForLine(plainTitle, stepMs));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - probed).count();
  EXPECT_GT(waited, 2.0);
  EXPECT_LT(waited, 6.0);
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

TEST(RemoteVisit, XoffHoldsTheDoorsOutputUntilXon) {
  Node node;
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R\x13");  // the report, then XOFF
  const std::size_t held = door.lineOutput().size();
  // The title is due right after the report; over two and a half seconds
  // the door sends nothing.
  EXPECT_FALSE(door.waitUntil([&] { return door.lineOutput().size() > held; }, 2500));
  door.sendToLine("\x11");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  door.sendToLine("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

TEST(RemoteVisit, AnyOtherByteAlsoLiftsXoff) {
  Node node;
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  door.sendToLine("\x13");
  door.sendToLine("y");  // answers the prompt and resumes sending
  ASSERT_TRUE(door.waitForLine("Make your mark!", stepMs));
  door.hangUpLine();
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

struct HangUp {
  const char* name;
  std::string before;  // what the caller types before hanging up
  std::string waitFor;
};

class HangUpDuringAVisit : public ::testing::TestWithParam<HangUp> {};

TEST_P(HangUpDuringAVisit, EndsTheDoorAndLeavesTheBoardAlone) {
  Node node;
  const std::string board = node.read("Qrib.dat");
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  door.sendToLine("\x1b[1;1R");
  ASSERT_TRUE(door.waitForLine(addPrompt, stepMs));
  door.sendToLine(GetParam().before);
  ASSERT_TRUE(door.waitForLine(GetParam().waitFor, stepMs));
  const auto hungUp = std::chrono::steady_clock::now();
  door.hangUpLine();
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - hungUp).count(), 8.0);
  EXPECT_EQ(node.read("Qrib.dat"), board);
  EXPECT_TRUE(door.waitForText("Loss of Carrier Detected!", 2000) || door.output().find("Loss of Carrier") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Waits, HangUpDuringAVisit,
                         ::testing::Values(HangUp{"AtTheAddPrompt", "", addPrompt},
                                           HangUp{"InTheMiddleOfAnEntryLine", "yhalf a li", "half a li"},
                                           HangUp{"AtTheSavePrompt", "ya\rb\rc\rd\re\r", "/n)"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RemoteVisit, LockedRateProgramsTheLine) {
  Node node({.rate = "2400", .lockedRate = "19200"});
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  const int line = open(door.linePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(line, &modes), 0);
  close(line);
  EXPECT_EQ(cfgetospeed(&modes), B19200);
  EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(modes.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  // The status line still shows the connect rate.
  EXPECT_TRUE(door.waitForText(25, "(2400)", stepMs));
  door.hangUpLine();
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

TEST(RemoteVisit, ConnectRateProgramsTheLineWhenNotLocked) {
  Node node({.rate = "9600"});
  PtySession door(node.overDevice());
  ASSERT_TRUE(door.waitForLine(probe, stepMs));
  const int line = open(door.linePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(line, &modes), 0);
  close(line);
  EXPECT_EQ(cfgetospeed(&modes), B9600);
  door.hangUpLine();
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

TEST(RemoteVisit, LineThatCannotBeOpenedIsASetupFailure) {
  Node node;
  SessionOptions options = node.overStdio();
  options.environment = {{"DOOR_COM1", "/dev/qrib-no-such-line"}};
  PtySession door(options);
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_NE(door.errorOutput().find("Unable to open the line of COM1 (/dev/qrib-no-such-line"), std::string::npos)
      << door.errorOutput();
}

}  // namespace
