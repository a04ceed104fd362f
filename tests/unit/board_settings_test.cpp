// The board settings file "qribs.cfg".
#include "board_fixture.h"

#include <optional>

namespace {

using namespace testing_board;

struct SettingsCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no settings file
  graffiti::BoardSettings expected;
};

graffiti::BoardSettings settings(int entry, int author, int separator, int minSecurity, std::string ansi,
                             std::string ascii) {
  return {static_cast<std::int16_t>(entry), static_cast<std::int16_t>(author),
          static_cast<std::int16_t>(separator), static_cast<std::int16_t>(minSecurity), std::move(ansi),
          std::move(ascii)};
}

std::vector<SettingsCase> settingsCases() {
  return {
      {"NoFileGivesTheDefaults", std::nullopt, settings(9, 11, 13, 0, "title.ans", "title.asc")},
      {"EmptyFileGivesZerosAndNoTitles", "", settings(0, 0, 0, 0, "", "")},
      {"DefaultsWrittenOut", "9\r\n11\r\n13\r\n0\r\ntitle.ans\r\ntitle.asc\r\n",
       settings(9, 11, 13, 0, "title.ans", "title.asc")},
      {"LfOnlyFileFromALinuxEditor", "1\n2\n3\n4\nmy.ans\nmy.asc\n", settings(1, 2, 3, 4, "my.ans", "my.asc")},
      {"OnlyTheFourNumbers", "9\r\n11\r\n13\r\n0\r\n", settings(9, 11, 13, 0, "", "")},
      {"BlanksAndARemarkAroundANumber", "  15 bright white\r\n11\r\n13\r\n0\r\na\r\nb\r\n",
       settings(15, 11, 13, 0, "a", "b")},
      {"EmptyLineAmongTheNumbersIsPassedOver", "9\r\n11\r\n\r\n13\r\n0\r\na\r\nb\r\n",
       settings(9, 11, 13, 0, "a", "b")},
      {"EmptyLineBeforeTheNamesEmptiesTheAnsiTitle", "9\r\n11\r\n13\r\n0\r\n\r\ntitle.ans\r\ntitle.asc\r\n",
       settings(9, 11, 13, 0, "", "title.ans")},
      {"TitleNamesAreCutToTwelve", "1\r\n2\r\n3\r\n4\r\nC:\\QRIB\\TITLE.ANS\r\nlong name.asc x\r\n",
       settings(1, 2, 3, 4, "C:\\QRIB\\TITL", "long name.as")},
      {"HexadecimalAfterADollarSign", "$1E\r\n$ff\r\n$0D\r\n$FFFF\r\n", settings(30, 255, 13, -1, "", "")},
      {"SignsAndSixteenBitLimits", "+7\r\n-32768\r\n65535\r\n-5\r\n", settings(7, -32768, -1, -5, "", "")},
      {"TabsBeforeANumber", "\t\t12\t; light red\r\n", settings(12, 0, 0, 0, "", "")},
      {"EndMarkEndsTheFile", "9\r\n11\r\n13\x1a\r\n100\r\nx\r\n", settings(9, 11, 13, 0, "", "")},
  };
}

class SettingsFile : public BoardTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFile, Fields) {
  const SettingsCase& c = GetParam();
  if (c.file) writeBytes(dir / "qribs.cfg", *c.file);
  testing_board::visit().settings = settings(77, 77, 77, 77, "stale", "stale");
  graffiti::loadBoardSettings(testing_board::visit());
  const graffiti::BoardSettings& got = testing_board::visit().settings;
  EXPECT_EQ(got.entryColor, c.expected.entryColor);
  EXPECT_EQ(got.authorColor, c.expected.authorColor);
  EXPECT_EQ(got.separatorColor, c.expected.separatorColor);
  EXPECT_EQ(got.minSecurity, c.expected.minSecurity);
  EXPECT_EQ(got.ansiTitleFile, c.expected.ansiTitleFile);
  EXPECT_EQ(got.asciiTitleFile, c.expected.asciiTitleFile);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFile, ::testing::ValuesIn(settingsCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(BoardTest, SettingsNameIgnoresLetterCase) {
  writeBytes(dir / "QRIBS.CFG", "3\r\n4\r\n5\r\n6\r\n");
  graffiti::loadBoardSettings(testing_board::visit());
  EXPECT_EQ(testing_board::visit().settings.entryColor, 3);
  EXPECT_EQ(testing_board::visit().settings.asciiTitleFile, "");
}

// A number that is no number ends the door with runtime error 106 before
// anything is shown; standard error names the file, the line (blank lines
// among the numbers counted) and the value first.
struct MalformedCase {
  const char* name;
  const char* text;
  const char* problem;  // after "qrib: qribs.cfg "
};

class MalformedSettings : public BoardTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedSettings, EndWithRuntimeError106NamingTheLineAndValue) {
  writeBytes(dir / "qribs.cfg", GetParam().text);
  EXPECT_EQ(exitCodeOf([] { graffiti::loadBoardSettings(testing_board::visit()); }), 106);
  EXPECT_EQ(testing_door::screenRow(1).substr(0, 17), "Runtime error 106");
  EXPECT_EQ(platform::fake::stderrText(),
            std::string("qrib: qribs.cfg ") + GetParam().problem + "\nRuntime error 106\n");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedSettings,
    ::testing::Values(
        MalformedCase{"WordForAColour", "blue\r\n", "line 1: 'blue' is not a number"},
        MalformedCase{"TrailingLetterInAColour", "9\r\n11x\r\n", "line 2: '11x' is not a number"},
        MalformedCase{"WordForTheSecurityAfterABlankLine", "9\r\n\r\n11\n13\rten\r\n",
                      "line 5: 'ten' is not a number"},
        MalformedCase{"ExponentForTheSecurity", "9\r\n11\r\n13\r\n1e2\r\n", "line 4: '1e2' is not a number"},
        MalformedCase{"HexMarkAlone", "$\r\n", "line 1: '$' is not a number"},
        MalformedCase{"HexWithALetterPastF", "$1G\r\n", "line 1: '$1G' is not a number"},
        MalformedCase{"AboveSixteenBits", "70000\r\n", "line 1: '70000' is not a number from -32768 to 65535"},
        MalformedCase{"BelowSixteenBits", "-32769\r\n", "line 1: '-32769' is not a number from -32768 to 65535"},
        MalformedCase{"AboveThirtyTwoBits", "99999999999\r\n", "line 1: '99999999999' is not a number"},
        MalformedCase{"EmptySeparatorColour", "9\r\n11\r\n\r\ntitle.ans\r\n", "line 4: 'title.ans' is not a number"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
