// Dual output: what reaches the local screen and what reaches the caller.
#include "door_fixture.h"

#include "driver/term/output.h"

#include <string>
#include <vector>

namespace {

using namespace testing_door;
using platform::fake::takeLineSent;

const std::string E = "\x1b";

// ANSI numbers its colours with red in bit 0 and blue in bit 2, the PC the
// other way round: the digit is the PC colour with bits 0 and 2 swapped.
char ansiDigit(int pc) { return static_cast<char>('0' + (((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2))); }

TEST(ColorSequence, EveryAttributeAgainstTheBitRule) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    std::string expected = E + "[0";
    if (attribute >= 128) expected += ";5";
    if ((attribute / 8) % 2 == 1) expected += ";1";
    expected += std::string(";3") + ansiDigit(attribute % 8) + ";4" + ansiDigit((attribute / 16) % 8) + "m";
    EXPECT_EQ(door::colorSequence(attribute), expected) << "attribute " << attribute;
    EXPECT_GE(expected.size(), 10u);
    EXPECT_LE(expected.size(), 14u);
  }
}

TEST(ColorSequence, OnlyTheLowEightBitsCount) {
  EXPECT_EQ(door::colorSequence(0x107), door::colorSequence(0x07));
  EXPECT_EQ(door::colorSequence(-1), door::colorSequence(0xFF));
}

class ColorRoundTrip : public DoorTest {};

TEST_F(ColorRoundTrip, TheInterpreterTurnsEverySequenceBackIntoItsAttribute) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    platform::setTextAttribute(static_cast<std::uint8_t>(255 - attribute));
    door::ansiPutText(door::colorSequence(attribute));
    EXPECT_EQ(platform::textAttribute(), attribute);
  }
}

// setLocalColor sets the attribute at once when the interpreter is idle, and
// feeds the sequence's bytes when text left a sequence unfinished: either way
// the screen ends as if the bytes had been read.
TEST_F(ColorRoundTrip, LocalColourAfterAnUnfinishedSequenceIsReadAsBytes) {
  struct Snapshot {
    std::vector<std::uint8_t> page;
    std::uint8_t attribute;
    std::string pending;
    int column, row;
    bool operator==(const Snapshot&) const = default;
  };
  const auto snapshot = [] {
    return Snapshot{std::vector<std::uint8_t>(platform::videoMemory(), platform::videoMemory() + platform::screenBytes),
                    platform::textAttribute(), door::ansiSequence(), platform::cursorColumn(), platform::cursorRow()};
  };
  for (const std::string prefix : {"", "x", "\x1b", "\x1b[", "\x1b[1;", "\x1b[5", "\x1b\x1b"}) {
    const auto start = [] {
      resetDoor();
      platform::setWindow(1, 1, 80, 23);
      platform::setTextAttribute(0x1E);
    };
    start();
    door::ansiPutText(prefix);
    door::setLocalColor(12, 9);
    door::ansiPutText("ab");
    const Snapshot direct = snapshot();
    start();
    door::ansiPutText(prefix + door::colorSequence(9 * 16 | 12) + "ab");
    EXPECT_TRUE(direct == snapshot()) << "after " << testing::PrintToString(prefix);
  }
}

using DualOutput = DoorTest;

TEST_F(DualOutput, KnownSequences) {
  EXPECT_EQ(door::colorSequence(0x07), E + "[0;37;40m");
  EXPECT_EQ(door::colorSequence(0x0E), E + "[0;1;33;40m");
  EXPECT_EQ(door::colorSequence(0x1F), E + "[0;1;37;44m");
  EXPECT_EQ(door::colorSequence(0x8C), E + "[0;5;1;31;40m");
}

TEST_F(DualOutput, RemoteAnsiCallerGetsTextAndColour) {
  makeRemote();
  door::setColor(12, 8);
  door::writeText("Hi");
  EXPECT_EQ(takeLineSent(), E + "[0;5;1;31;40mHi");
  EXPECT_EQ(door::foregroundColor(), 12);
  EXPECT_EQ(door::backgroundColor(), 8);
  EXPECT_EQ(screenRow(1).substr(0, 2), "Hi");
  EXPECT_EQ(attributeAt(1, 1), 0x8C);
}

TEST_F(DualOutput, SetColorTwiceSendsTwice) {
  makeRemote();
  door::setColor(7, 0);
  door::setColor(7, 0);
  EXPECT_EQ(takeLineSent(), E + "[0;37;40m" + E + "[0;37;40m");
}

TEST_F(DualOutput, CallerWithoutAnsiGetsNoColourNoMovesAndAFormFeed) {
  makeRemote(2400, false);
  platform::setTextAttribute(0x07);
  door::setColor(14, 1);
  EXPECT_EQ(platform::textAttribute(), 0x07);
  door::moveCursor(1, 23);
  EXPECT_EQ(takeLineSent(), "");
  door::clearScreen();
  EXPECT_EQ(takeLineSent(), "\x0c");
}

TEST_F(DualOutput, LocalVisitSendsNothingButColoursTheScreen) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.comPort = 1;  // even with a port named, rate 0 is local
  });
  door::openPort(1);
  door::setColor(14, 1);
  door::writeLine("local");
  door::moveCursor(3, 3);
  door::clearScreen();
  EXPECT_EQ(takeLineSent(), "");
  EXPECT_EQ(platform::textAttribute(), 0x1E);
}

TEST_F(DualOutput, NothingIsSentWhenThePortNeverOpened) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.baudRate = 2400;  // a rate, but no port was opened
  });
  door::writeText("lost");
  door::setColor(1, 0);
  EXPECT_EQ(takeLineSent(), "");
  EXPECT_EQ(screenRow(1).substr(0, 4), "lost");
}

struct LineCase {
  const char* name;
  bool ansi;
  int foreground;
  int background;
  std::string text;
  std::string wire;
};

class WriteLineFraming : public DoorTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(WriteLineFraming, WireBytesAndLocalColour) {
  const LineCase& c = GetParam();
  makeRemote(2400, c.ansi);
  platform::setTextAttribute(static_cast<std::uint8_t>(c.background * 16 | c.foreground));
  door::writeLine(c.text);
  EXPECT_EQ(takeLineSent(), c.wire);
  // The colour in force before the line end is in force after it.
  EXPECT_EQ(platform::textAttribute(), c.background * 16 | c.foreground);
  EXPECT_EQ(platform::cursorRow(), 2);
  EXPECT_EQ(platform::cursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteLineFraming,
    ::testing::Values(LineCase{"AnsiYellow", true, 14, 0, "Hello", "Hello" + E + "[0;37;40m\r\n" + E + "[0;1;33;40m"},
                      LineCase{"AnsiBlinkKeepsBlink", true, 12, 9, "x", "x" + E + "[0;37;40m\r\n" + E + "[0;5;1;31;44m"},
                      LineCase{"AnsiEmptyLine", true, 7, 0, "", E + "[0;37;40m\r\n" + E + "[0;37;40m"},
                      LineCase{"PlainText", false, 14, 0, "Hello", "Hello\r\n"},
                      LineCase{"PlainEmpty", false, 7, 0, "", "\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DualOutput, MoveCursorSendsRowFirst) {
  makeRemote();
  door::moveCursor(5, 10);
  EXPECT_EQ(takeLineSent(), E + "[10;5H");
  EXPECT_EQ(platform::cursorColumn(), 5);
  EXPECT_EQ(platform::cursorRow(), 10);
  door::moveCursor(-3, 2);
  EXPECT_EQ(takeLineSent(), E + "[2;-3H");
}

TEST_F(DualOutput, ClearScreenClearsBothAndRedrawsTheStatusLine) {
  makeRemote();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.userName = "Ann Smith"; });
  door::writeText("junk");
  takeLineSent();
  door::clearScreen();
  // The cursor goes home too: xterm-like terminals do not home on ESC [2J.
  EXPECT_EQ(takeLineSent(), E + "[2J" + E + "[H");
  EXPECT_EQ(platform::cursorColumn(), 1);
  EXPECT_EQ(platform::cursorRow(), 1);
  EXPECT_EQ(screenRow(1), std::string(80, ' '));
  EXPECT_EQ(screenRow(24).substr(1, 10), "Ann Smith ");
}

TEST_F(DualOutput, EmptyTextSendsNothing) {
  makeRemote();
  door::writeText("");
  EXPECT_EQ(takeLineSent(), "");
}

TEST_F(DualOutput, TextIsPassedThroughUnchanged) {
  makeRemote(2400, false);
  const std::string art = E + "[1;31m\xdb\xb0 " + E + "[0m";
  door::writeText(art);
  EXPECT_EQ(takeLineSent(), art);
  EXPECT_EQ(attributeAt(1, 1), 0x0C);  // rendered locally even without ANSI
  EXPECT_EQ(static_cast<std::uint8_t>(screenRow(1)[0]), 0xdb);
}

}  // namespace
