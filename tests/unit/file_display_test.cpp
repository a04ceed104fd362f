// File display with the more-prompt, and ANSI detection.
#include "door_fixture.h"

#include "driver/term/file_display.h"
#include "driver/term/output.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testing_door;
namespace fake = platform::fake;
namespace fs = std::filesystem;

const std::string prompt = "<S>top, <N>onstop, <ENTER> to continue";
std::string erase38() {
  std::string s;
  for (int i = 0; i < 38; ++i) s += "\b \b";
  return s;
}

class FileDisplay : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    dir = fs::temp_directory_path() / ("qrib-show-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    door::noteDoorStartTime();
    makeRemote(2400, false);  // plain caller: the wire shows text and line ends only
    fake::takeLineSent();
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string& bytes) {
    const fs::path path = dir / "TITLE.ASC";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  static std::string lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
  }
  fs::path dir;
};

TEST_F(FileDisplay, TwentyThreeLinesNoPrompt) {
  door::showFile(write(lines(1, 23)), true);
  EXPECT_EQ(fake::takeLineSent(), lines(1, 23));
}

TEST_F(FileDisplay, TwentyFourLinesPromptAfterTheLast) {
  fake::pressText("\r");
  door::showFile(write(lines(1, 24)), true);
  EXPECT_EQ(fake::takeLineSent(), lines(1, 24) + prompt + erase38());
}

TEST_F(FileDisplay, FiftyLinesTwoPrompts) {
  fake::pressText("\r\r");
  door::showFile(write(lines(1, 50)), true);
  EXPECT_EQ(fake::takeLineSent(), lines(1, 24) + prompt + erase38() + lines(25, 48) + prompt + erase38() + lines(49, 50));
}

TEST_F(FileDisplay, NonstopEndsThePrompts) {
  fake::pressText("n");
  door::showFile(write(lines(1, 50)), true);
  EXPECT_EQ(fake::takeLineSent(), lines(1, 24) + prompt + erase38() + lines(25, 50));
}

TEST_F(FileDisplay, StopLeavesThePromptStanding) {
  fake::pressText(" yxs");
  door::showFile(write(lines(1, 50)), true);
  EXPECT_EQ(fake::takeLineSent(), lines(1, 24) + prompt);
  EXPECT_EQ(fake::keysPending(), 0u);
}

TEST_F(FileDisplay, NoPauseNoPrompt) {
  door::showFile(write(lines(1, 30)), false);
  EXPECT_EQ(fake::takeLineSent(), lines(1, 30));
}

TEST_F(FileDisplay, PromptKeepsTheColourInForce) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.ansiEnabled = 1; });
  door::setColor(9, 0);
  fake::takeLineSent();
  fake::pressText("\r");
  door::showFile(write(lines(1, 24)), true);
  const std::string wire = fake::takeLineSent();
  EXPECT_NE(wire.find("\x1b[0;1;37;40m" + prompt + "\x1b[0;1;34;40m"), std::string::npos);
}

struct ReadCase {
  const char* name;
  std::string file;
  std::string wire;
};

class FileLines : public FileDisplay, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FileLines, WhatTheCallerReceives) {
  door::showFile(write(GetParam().file), true);
  EXPECT_EQ(fake::takeLineSent(), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileLines,
    ::testing::Values(ReadCase{"EmptyFileShowsOneEmptyLine", "", "\r\n"},
                      ReadCase{"LongLineCutAt255", std::string(300, 'a') + "\r\nnext\r\n", std::string(255, 'a') + "\r\nnext\r\n"},
                      ReadCase{"CtrlZEndsMidLine", "one\r\ntw\x1ao\r\nthree\r\n", "one\r\ntw\r\n"},
                      ReadCase{"LoneLfEndsALine", "one\ntwo\n", "one\r\ntwo\r\n"},
                      ReadCase{"LoneCrEndsALine", "one\rtwo", "one\r\ntwo\r\n"},
                      ReadCase{"NoFinalLineEnd", "one\r\ntwo", "one\r\ntwo\r\n"},
                      ReadCase{"AnsiPassesThrough", "\x1b[1;31mred\r\n", "\x1b[1;31mred\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FileDisplay, MissingFileShowsNothing) {
  door::showFile((dir / "nothere.ans").string(), true);
  EXPECT_EQ(fake::takeLineSent(), "");
}

TEST_F(FileDisplay, FileNameIsFoundWhateverItsCase) {
  write("hello\r\n");
  door::showFile((dir / "title.asc").string(), true);
  EXPECT_EQ(fake::takeLineSent(), "hello\r\n");
}

using AnsiDetection = DoorTest;

TEST_F(AnsiDetection, LocalVisitIsAnsiWithoutOutput) {
  EXPECT_TRUE(door::detectAnsi());
  EXPECT_EQ(screenRow(1), std::string(80, ' '));
}

const std::string probe = "\x1b[6n\b \b\b \b\b \b\b \b";

TEST_F(AnsiDetection, ReplyAt1200IsAnsiRightAfterTheReport) {
  makeRemote(1200, false);
  fake::callerSends("typed early");  // discarded before the probe
  fake::callerSendsAt(500, "\x1b[1;1R");
  EXPECT_TRUE(door::detectAnsi());
  EXPECT_EQ(fake::takeLineSent(), probe);
  EXPECT_FALSE(door::dataWaiting());
  EXPECT_GE(fake::nowMs(), 500);
  EXPECT_LE(fake::nowMs(), 600);
}

// How long the probe waits for the rest of an answer: a complete report
// ends it after a short quiet, in which what comes is line noise; an answer
// that is no report (yet) keeps the quiet second.
struct AnswerCase {
  const char* name;
  std::vector<std::pair<int, std::string>> sends;  // at ms, bytes
  int endsFromMs;
  int endsByMs;
};

class AnswerEnd : public DoorTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerEnd, ProbeWaitsAsLongAsTheAnswerNeeds) {
  makeRemote(9600, true);
  for (const auto& [at, bytes] : GetParam().sends) fake::callerSendsAt(at, bytes);
  EXPECT_TRUE(door::detectAnsi());
  EXPECT_FALSE(door::dataWaiting());  // every byte of the answer and its noise taken
  EXPECT_GE(fake::nowMs(), GetParam().endsFromMs);
  EXPECT_LE(fake::nowMs(), GetParam().endsByMs);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerEnd,
    ::testing::Values(AnswerCase{"ReportInTwoParts", {{300, "\x1b[12;"}, {700, "40R"}}, 700, 800},
                      AnswerCase{"NoiseWithinTheQuietIsTaken", {{300, "\x1b[1;1R"}, {350, "xy"}, {420, "z"}}, 420, 520},
                      AnswerCase{"LaterKeysAreNotWaitedFor", {{300, "\x1b[1;1R"}, {600, "k"}}, 300, 400},
                      AnswerCase{"NotAReportKeepsTheQuietSecond", {{300, "\x1b[?1;2c"}}, 1'250, 1'400},
                      AnswerCase{"TricklingNeverOutlastsTheProbe",
                                 {{300, "\x1b"}, {1'200, "["}, {2'100, "1"}, {2'900, "2"}}, 2'900, 3'100}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AnsiDetection, NoReplyAt9600IsPlainAfterAboutThreeSeconds) {
  makeRemote(9600, true);
  EXPECT_FALSE(door::detectAnsi());
  EXPECT_GE(fake::nowMs(), 2'900);
  EXPECT_LE(fake::nowMs(), 3'100);
}

TEST_F(AnsiDetection, NoReplyBelow2400WaitsSixSeconds) {
  makeRemote(300, true);
  EXPECT_FALSE(door::detectAnsi());
  EXPECT_GE(fake::nowMs(), 5'900);
  EXPECT_LE(fake::nowMs(), 6'100);
}

TEST_F(AnsiDetection, ReplyNotBeginningWithEscIsPlain) {
  makeRemote(2400, true);
  fake::callerSendsAt(100, "?\x1b[1;1R");
  EXPECT_FALSE(door::detectAnsi());
}

TEST_F(AnsiDetection, CarrierLossEndsTheDoorSilently) {
  makeRemote(2400, true);
  fake::takeLineSent();
  fake::setCarrier(false);
  try {
    door::detectAnsi();
    ADD_FAILURE() << "the door went on";
  } catch (const fake::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(fake::takeLineSent(), probe);
}

}  // namespace
