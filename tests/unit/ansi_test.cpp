// The local ANSI interpreter against a table of byte streams. Every stream
// runs three ways: in one write, a byte at a time, and split in two at every
// offset, because a sequence split over writes must still be carried out.
#include "door_fixture.h"

#include <optional>
#include <vector>

namespace {

using namespace testing_door;

struct Expect {
  int column;
  int row;
  std::uint8_t attribute;
  // Optional: a window row (1-based) and the text it must start with.
  int textRow = 0;
  std::string text = {};
};

struct AnsiCase {
  const char* name;
  int startColumn;
  int startRow;
  std::uint8_t startAttribute;
  std::string input;
  Expect expect;
  int windowBottom = 23;  // the output window is rows 1 to this
};

const std::string E = "\x1b";

std::vector<AnsiCase> cases() {
  return {
      {"PlainText", 1, 1, 0x07, "Hi", {3, 1, 0x07, 1, "Hi"}},
      {"CrLf", 5, 3, 0x07, "\r\n", {1, 4, 0x07}},
      {"NulIgnored", 1, 1, 0x07, std::string("A\0B", 3), {3, 1, 0x07, 1, "AB"}},
      {"ClearWindow", 10, 10, 0x1F, "X" + E + "[2J", {1, 1, 0x1F, 10, "        "}},
      {"JWithoutTwoChangesNothing", 4, 4, 0x07, E + "[J" + E + "[0J" + E + "[1J", {4, 4, 0x07}},
      {"FormFeedClears", 7, 7, 0x07, "\x0c", {1, 1, 0x07}},
      {"SgrEmptyIsDropped", 1, 1, 0x1E, E + "[m", {1, 1, 0x1E}},
      {"SgrZeroResets", 1, 1, 0x9F, E + "[0m", {1, 1, 0x07}},
      {"SgrEmptyParameterCountsAsZero", 1, 1, 0x4A, E + "[1;;5m", {1, 1, 0x87}},
      {"SgrBrightOnBlue", 1, 1, 0x07, E + "[1;44m", {1, 1, 0x1F}},
      {"SgrForegroundKeepsBrightAndBackground", 1, 1, 0x1F, E + "[31m", {1, 1, 0x1C}},
      {"SgrBackgroundKeepsBlink", 1, 1, 0x87, E + "[43m", {1, 1, 0xE7}},
      {"SgrUnknownIgnored", 1, 1, 0x07, E + "[4;7;38m", {1, 1, 0x07}},
      {"SgrLongParameterWraps", 1, 1, 0x07, E + "[65537m", {1, 1, 0x0F}},
      {"TextTakesAttribute", 1, 1, 0x07, E + "[33mA", {2, 1, 0x06}},
      {"PositionRowColumn", 1, 1, 0x07, E + "[10;20H", {20, 10, 0x07}},
      {"PositionRowOnly", 9, 9, 0x07, E + "[5H", {1, 5, 0x07}},
      {"PositionUpperF", 9, 9, 0x07, E + "[3;4F", {4, 3, 0x07}},
      {"PositionLowerFIsNoMove", 9, 9, 0x07, E + "[3;4f", {9, 9, 0x07}},
      {"PositionTrailingSemicolonNoMove", 9, 9, 0x07, E + "[5;H", {9, 9, 0x07}},
      {"PositionOutsideWindowNoMove", 9, 9, 0x07, E + "[24;1H", {9, 9, 0x07}},
      {"PositionColumnZeroNoMove", 9, 9, 0x07, E + "[3;0H", {9, 9, 0x07}},
      {"PositionWrapsModulo256", 9, 9, 0x07, E + "[258;259H", {3, 2, 0x07}},
      {"HomeWithoutParameters", 9, 9, 0x07, E + "[H", {1, 1, 0x07}},
      {"UpperFWithoutParameters", 9, 9, 0x07, E + "[F", {1, 1, 0x07}},
      {"UpOne", 9, 9, 0x07, E + "[A", {9, 8, 0x07}},
      {"DownOne", 9, 9, 0x07, E + "[B", {9, 10, 0x07}},
      {"RightOne", 9, 9, 0x07, E + "[C", {10, 9, 0x07}},
      {"LeftOne", 9, 9, 0x07, E + "[D", {8, 9, 0x07}},
      {"UpZeroNoMove", 9, 9, 0x07, E + "[0A", {9, 9, 0x07}},
      {"UpN", 9, 9, 0x07, E + "[3A", {9, 6, 0x07}},
      {"DownPastWindowNoClamp", 9, 20, 0x07, E + "[99B", {9, 20, 0x07}},
      {"RightN", 9, 9, 0x07, E + "[12C", {21, 9, 0x07}},
      {"LeftPastEdgeNoClamp", 3, 9, 0x07, E + "[5D", {3, 9, 0x07}},
      {"UpOnRowOneNoMove", 9, 1, 0x07, E + "[A", {9, 1, 0x07}},
      {"SaveRestore", 5, 6, 0x07, E + "[sHello" + E + "[u", {5, 6, 0x07, 6, "    Hello"}},
      {"SaveWithParameterDoesNothing", 5, 6, 0x07, E + "[2;2H" + E + "[1s" + E + "[u", {1, 1, 0x07}},
      {"ClearToEol", 1, 2, 0x07, "abcdef\r" + E + "[C" + E + "[C" + E + "[K", {3, 2, 0x07, 2, "ab      "}},
      {"QuestionMarkDropsAndShowsRest", 1, 1, 0x07, E + "[?7h", {3, 1, 0x07, 1, "7h"}},
      {"UnknownFinalInStateTwoDropped", 1, 1, 0x07, E + "[xY", {2, 1, 0x07, 1, "Y"}},
      {"CursorReportRequestNoEffect", 4, 4, 0x07, E + "[6n", {4, 4, 0x07}},
      {"EscLetterShowsBoth", 1, 1, 0x07, E + "x", {3, 1, 0x07, 1, "\x1bx"}},
      {"EscEscShowsOneAndStays", 1, 1, 0x07, E + E + "[1m", {2, 1, 0x0F, 1, "\x1b "}},
      {"EscThenControlByteUnhandled", 5, 1, 0x07, E + "\x0c", {7, 1, 0x07, 1, "    \x1b\x0c"}},
      {"BackspaceAtColumnOne", 1, 3, 0x07, "\b", {1, 3, 0x07}},
      {"BackspaceErases", 1, 3, 0x07, "abcdefghi\b", {9, 3, 0x07, 3, "abcdefgh "}},
      {"DeleteErasesLikeBackspace", 1, 3, 0x07, "ab\x7f", {2, 3, 0x07, 3, "a "}},
      {"TabFromColumnOne", 1, 1, 0x07, "\tX", {10, 1, 0x07, 1, "        X"}},
      {"TabFromColumnEight", 8, 1, 0x07, "\t", {9, 1, 0x07}},
      {"TabFromColumnNine", 9, 1, 0x07, "\t", {17, 1, 0x07}},
      {"TabAtColumnEightyWraps", 80, 1, 0x07, "\t", {1, 2, 0x07}},
      // The screen's last cell keeps the cursor: one blank, and on.
      {"TabOnTheScreensLastCell", 1, 1, 0x07, "\x18O" + E + "[25;80H\tZ", {80, 25, 0x07, 25, std::string(79, ' ') + "Z"}, 25},
      {"ParametersBeyondLimitAreLost", 1, 1, 0x07, E + "[" + std::string(300, '1') + "m", {1, 1, 0x07}},
      {"UnfinishedSequenceHasNoEffectYet", 4, 4, 0x07, E + "[12;", {4, 4, 0x07}},
      // The limit cuts the parameters where it falls: "15" loses its 5.
      {"ParameterCutAtTheLimit", 1, 1, 0x07, E + "[1" + std::string(251, ';') + "15m", {1, 1, 0x0F}},
      // Up to the limit every parameter counts, the last one too (the empty ones
      // in between are each a 0).
      {"ParametersJustUnderTheLimitAllCount", 1, 1, 0x07, E + "[1" + std::string(249, ';') + "31mx", {2, 1, 0x04, 1, "x"}},
      {"ParametersAtTheLimitAllCount", 1, 1, 0x07, E + "[1" + std::string(250, ';') + "31mx", {2, 1, 0x04, 1, "x"}},
      {"SemicolonFirstDropsAndShowsRest", 1, 1, 0x07, E + "[;5Hx", {4, 1, 0x07, 1, "5Hx"}},
      {"SequencesBackToBack", 1, 1, 0x07, E + "[1;32m" + E + "[3C" + E + "[44mA" + E + "[0;33mB", {6, 1, 0x06, 1, "   AB"}},
      {"LongTextWrapsAndScrolls", 1, 23, 0x1E, std::string(85, 'x') + "\x1b[1;31mz", {7, 23, 0x1C, 22, std::string(80, 'x')}},
  };
}

class AnsiStream : public DoorTest, public ::testing::WithParamInterface<AnsiCase> {
 protected:
  void start(const AnsiCase& c) {
    resetDoor();
    platform::setWindow(1, 1, 80, c.windowBottom);
    platform::moveTo(c.startColumn, c.startRow);
    platform::setTextAttribute(c.startAttribute);
  }
  static void check(const AnsiCase& c, const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(platform::cursorColumn(), c.expect.column);
    EXPECT_EQ(platform::cursorRow(), c.expect.row);
    EXPECT_EQ(platform::textAttribute(), c.expect.attribute);
    if (c.expect.textRow != 0) {
      EXPECT_EQ(screenRow(c.expect.textRow).substr(0, c.expect.text.size()), c.expect.text);
    }
    // The status rows are never touched from the output window.
    EXPECT_EQ(screenRow(24), std::string(80, ' '));
  }
};

TEST_P(AnsiStream, AllAtOnce) {
  const AnsiCase& c = GetParam();
  start(c);
  door::ansiPutText(c.input);
  check(c, "one write");
}

TEST_P(AnsiStream, ByteAtATime) {
  const AnsiCase& c = GetParam();
  start(c);
  for (char b : c.input) door::ansiPutChar(static_cast<std::uint8_t>(b));
  check(c, "byte by byte");
}

TEST_P(AnsiStream, SplitAtEveryOffset) {
  const AnsiCase& c = GetParam();
  for (std::size_t split = 1; split < c.input.size(); ++split) {
    start(c);
    door::ansiPutText(std::string_view(c.input).substr(0, split));
    door::ansiPutText(std::string_view(c.input).substr(split));
    check(c, "split at " + std::to_string(split));
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, AnsiStream, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

using AnsiInterpreter = DoorTest;

TEST_F(AnsiInterpreter, ClearLeavesStatusRowsAlone) {
  platform::setWindow(1, 24, 80, 25);
  platform::setTextAttribute(0x70);
  door::ansiPutText("status");
  platform::setWindow(1, 1, 80, 23);
  door::ansiPutText("text\x1b[2J");
  EXPECT_EQ(screenRow(1), std::string(80, ' '));
  EXPECT_EQ(screenRow(24).substr(0, 6), "status");
  EXPECT_EQ(attributeAt(1, 24), 0x70);
}

TEST_F(AnsiInterpreter, LineFeedAtBottomScrollsOnlyTheWindow) {
  platform::setWindow(1, 24, 80, 25);
  door::ansiPutText("status");
  platform::setWindow(1, 1, 80, 23);
  door::ansiPutText("top");
  door::ansiPutText("\x1b[23;1Hbottom\r\n");
  EXPECT_EQ(screenRow(22).substr(0, 6), "bottom");
  EXPECT_EQ(screenRow(1).substr(0, 3), "   ");
  EXPECT_EQ(screenRow(24).substr(0, 6), "status");
  EXPECT_EQ(platform::cursorRow(), 23);
}

TEST_F(AnsiInterpreter, UnfinishedSequenceContinuesInALaterWrite) {
  door::ansiPutText("\x1b[1");
  door::ansiPutText("0;2");
  door::ansiPutText("0H");
  EXPECT_EQ(platform::cursorRow(), 10);
  EXPECT_EQ(platform::cursorColumn(), 20);
  EXPECT_TRUE(door::ansiSequence().empty());
}

TEST_F(AnsiInterpreter, SequenceNeverGrowsPastItsLimit) {
  door::ansiPutText("\x1b[1");
  door::ansiPutText(std::string(1000, ';'));
  EXPECT_EQ(door::ansiSequence().size(), door::maxStringLength);
}

TEST(TakeNumber, DigitsAndRest) {
  std::int16_t value = -1;
  EXPECT_EQ(door::takeNumber("123;4", value), ";4");
  EXPECT_EQ(value, 123);
  EXPECT_EQ(door::takeNumber(";4", value), ";4");
  EXPECT_EQ(value, 0);
  EXPECT_EQ(door::takeNumber("70000", value), "");
  EXPECT_EQ(value, 4464);  // 70000 in 16 bits
  EXPECT_EQ(door::takeNumber(std::string(40, '9'), value), "");
}

}  // namespace
