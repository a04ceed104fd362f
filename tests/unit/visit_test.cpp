// Whole visits in-process: the title screen, the listing, the security rule,
// the add and save questions, the entry dialogue and the trim policy.
#include "board_fixture.h"

#include "app/door_main.h"
#include "driver/term/output.h"

namespace {

using namespace testing_board;
namespace fake = platform::fake;

const std::string sep = std::string(78, '\xC4');
// After the title (3 s of probing, 2 s of pause) and the listing.
constexpr std::int64_t afterTitleMs = 10000;

class Visit : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    testing_door::arrangeCaller([&](door::CallerRecord& caller) {
      caller.userName = "Joe Caller";
      caller.firstName = "Joe";
      caller.securityLevel = 10;
    });
  }
  // The caller's keys arrive once the title screen is over, so the ANSI probe
  // does not take them for its answer.
  static void callerTypes(const std::string& keys) { fake::callerSendsAt(afterTitleMs, keys); }
  static int runVisit() {
    return exitCodeOf([] { graffiti::runDoor(testing_board::visit()); });
  }
  static std::string sent() { return fake::takeLineSent(); }
};

// What the wire carries, for a caller with or without ANSI: colour changes
// are SGR sequences only with ANSI, and a line always ends in light grey and
// goes back to the colour in force.
struct Wire {
  explicit Wire(bool withAnsi, int startColour = 7) : ansi(withAnsi), colour(startColour) {}
  bool ansi;
  int colour;
  std::string bytes;

  Wire& color(int attribute) {
    colour = attribute;
    if (ansi) bytes += door::colorSequence(attribute);
    return *this;
  }
  Wire& text(const std::string& t) {
    bytes += t;
    return *this;
  }
  Wire& line(const std::string& t) {
    bytes += t;
    if (ansi) bytes += door::colorSequence(7);
    bytes += "\r\n";
    if (ansi) bytes += door::colorSequence(colour);
    return *this;
  }
};

class WholeVisit : public Visit, public ::testing::WithParamInterface<bool> {};

TEST_P(WholeVisit, EveryTextAndColourOfAVisitThatAddsAnEntry) {
  const bool ansi = GetParam();
  testing_door::makeRemote(2400, ansi);
  sent();
  callerTypes("y" "Hello wall\r" "\r" "third\bD\r" "\r" "last line\r" "\r");

  EXPECT_EQ(runVisit(), 0);

  Wire w{ansi};
  // Title: the clear, the probe, no title file, an empty line; the listing
  // clears again and shows an empty board.
  w.text(ansi ? "\x1b[2J\x1b[H" : "\x0c").text("\x1b[6n\b \b\b \b\b \b\b \b").line("");
  w.text(ansi ? "\x1b[2J\x1b[H" : "\x0c");
  w.color(11).text("Do you wish to add to the Qrib? ");
  // The dialogue.
  w.line("").color(14).line("");
  w.text("Joe").line(" grabs some spray paint... Make your mark!");
  w.line("PLease Press Enter at the END of each Line to go to next line");
  w.line("Only 5 line will be saved.");
  w.color(12).line("Press [ENTER] when done, use [BACKSPACE] to delete.").line("");
  w.color(13).line(sep);
  w.color(9);
  w.text("Hello wall").line("").line("").text("third\b \bD").line("").line("").text("last line").line("");
  w.color(13).line(sep);
  w.color(11).line("").text("Do you wish to save this (").color(12).text("Y").color(11).text("/n)");
  // Saved: the quip, then the closing banner.
  w.color(14).line("").line(std::string(graffiti::closingQuip));
  w.line("").color(15).line("The Qrib 5.3");
  EXPECT_EQ(sent(), w.bytes);

  EXPECT_EQ(board(), entryBytes({"Hello wall", "", "thirD", "", "last line"}, "Joe Caller"));
  EXPECT_EQ(fake::pauses(), (std::vector<int>{2000, 2000, 2000}));
}

INSTANTIATE_TEST_SUITE_P(AnsiOnAndOff, WholeVisit, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Ansi" : "Plain"; });

struct KeyCase {
  const char* name;
  std::uint8_t key;
  bool yes;
};

// At the add question only Y and y start the dialogue.
class AddQuestion : public Visit, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AddQuestion, Answer) {
  testing_door::makeRemote();
  callerTypes(std::string(1, static_cast<char>(GetParam().key)) + "\r\r\r\r\rY");
  EXPECT_EQ(runVisit(), 0);
  const std::string wire = sent();
  const std::string afterPrompt = wire.substr(wire.find("Do you wish to add to the Qrib? ") + 32);
  if (GetParam().yes) {
    EXPECT_NE(afterPrompt.find(" grabs some spray paint"), std::string::npos);
    EXPECT_EQ(board(), entryBytes({}, "Joe Caller"));
    EXPECT_EQ(fake::pauses().size(), 3u);
  } else {
    Wire w{true, 11};
    w.line("").line("").color(15).line("The Qrib 5.3");
    EXPECT_EQ(afterPrompt, w.bytes);
    EXPECT_FALSE(boardExists());
    EXPECT_EQ(fake::pauses(), (std::vector<int>{2000, 2000}));
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, AddQuestion,
                         ::testing::Values(KeyCase{"Y", 'Y', true}, KeyCase{"y", 'y', true}, KeyCase{"N", 'N', false},
                                           KeyCase{"n", 'n', false}, KeyCase{"Enter", '\r', false},
                                           KeyCase{"Esc", 27, false}, KeyCase{"Digit", '1', false},
                                           KeyCase{"Zero", 0, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// At the save question only N and n drop the entry.
class SaveQuestion : public Visit, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SaveQuestion, Answer) {
  testing_door::makeRemote();
  setBoard(numberedEntry(1));
  callerTypes("y\r\r\r\r\r" + std::string(1, static_cast<char>(GetParam().key)));
  EXPECT_EQ(runVisit(), 0);
  const std::string wire = sent();
  const std::string afterPrompt = wire.substr(wire.find("/n)") + 3);
  Wire w{true, 11};
  if (GetParam().yes) {
    w.color(14).line("").line(std::string(graffiti::closingQuip));
    EXPECT_EQ(board(), numberedEntry(1) + entryBytes({}, "Joe Caller"));
  } else {
    EXPECT_EQ(board(), numberedEntry(1));
  }
  w.line("").color(15).line("The Qrib 5.3");
  EXPECT_EQ(afterPrompt, w.bytes);
  EXPECT_EQ(fake::pauses(), (std::vector<int>{2000, 2000, 2000}));
}

INSTANTIATE_TEST_SUITE_P(Keys, SaveQuestion,
                         ::testing::Values(KeyCase{"N", 'N', false}, KeyCase{"n", 'n', false}, KeyCase{"Y", 'Y', true},
                                           KeyCase{"y", 'y', true}, KeyCase{"Enter", '\r', true},
                                           KeyCase{"Esc", 27, true}, KeyCase{"Blank", ' ', true},
                                           KeyCase{"High", 0xE4, true}),
                         [](const auto& row) { return std::string(row.param.name); });

struct SecurityCase {
  const char* name;
  std::int16_t minSecurity;
  std::int16_t level;
  bool asked;
};

class SecurityRule : public Visit, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(SecurityRule, WhoIsAskedToAdd) {
  writeBytes(dir / "qribs.cfg", "9\r\n11\r\n13\r\n" + std::to_string(GetParam().minSecurity) + "\r\n");
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.securityLevel = GetParam().level; });
  setBoard(numberedEntry(1));
  testing_door::makeRemote();
  callerTypes("n");
  EXPECT_EQ(runVisit(), 0);
  const std::string wire = sent();
  EXPECT_NE(wire.find("Author 1"), std::string::npos) << "the board is shown either way";
  EXPECT_EQ(wire.find("Do you wish to add") != std::string::npos, GetParam().asked);
  EXPECT_TRUE(wire.ends_with(Wire{true}.color(15).line("The Qrib 5.3").bytes));
  EXPECT_EQ(fake::pauses(), (std::vector<int>{2000, 2000}));
}

INSTANTIATE_TEST_SUITE_P(Levels, SecurityRule,
                         ::testing::Values(SecurityCase{"OneBelow", 100, 99, false},
                                           SecurityCase{"Equal", 100, 100, true},
                                           SecurityCase{"NegativeLevelUnderDefault", 0, -1, false},
                                           SecurityCase{"NegativeMinimum", -5, -5, true},
                                           SecurityCase{"BelowMinusOne", -1, -2, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The visit that listed exactly three entries cuts the board back to its own;
// every other only appends, so a board of four or more is never trimmed.
class TrimPolicy : public Visit, public ::testing::WithParamInterface<int> {};

TEST_P(TrimPolicy, AfterSaving) {
  const int listed = GetParam();
  setBoard(numberedBoard(1, listed));
  callerTypes("y" "new\r\r\r\r\r" "Y");
  testing_door::makeRemote();
  EXPECT_EQ(runVisit(), 0);
  EXPECT_EQ(testing_board::visit().entriesShown, listed);
  const std::string added = entryBytes({"new"}, "Joe Caller");
  EXPECT_EQ(board(), listed == 3 ? added : numberedBoard(1, listed) + added);
}

constexpr const char* listedNames[] = {"NoneListed", "OneListed", "TwoListed", "ThreeListed",
                                       "FourListed", "FiveListed", "SixListed"};

INSTANTIATE_TEST_SUITE_P(EntriesListed, TrimPolicy, ::testing::Range(0, 7),
                         [](const auto& row) { return std::string(listedNames[row.param]); });

// What a caller types reaches the board without anything that could split
// it, end it, or clear and overwrite other callers' entries when it is listed.
TEST_F(Visit, TypedControlsNeverReachTheBoard) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.userName = std::string("Mal\r\nlory\x1a", 10) + std::string(100, 'm');
  });
  setBoard(numberedBoard(1, 4));
  testing_door::makeRemote();
  callerTypes("y" "one\ntwo\r" "cut\x1ahere\r" "\x1b[2J\x1b[Hwipe\r" "ding\x07\x7f\r" + std::string(85, 'w') + "\rY");
  EXPECT_EQ(runVisit(), 0);
  // Controls are dropped as typed (DEL then erases the g) and the caller's
  // escape sequences whole.
  EXPECT_EQ(board(), numberedBoard(1, 4) + entryBytes({"onetwo", "cuthere", "wipe", "din", std::string(79, 'w')},
                                                      "Mallory" + std::string(69, 'm')));
  // The next visit lists all five entries.
  graffiti::listBoard(testing_board::visit());
  EXPECT_EQ(testing_board::visit().entriesShown, 5);
}

TEST_F(Visit, NameBeginningWithABlankHasNoFirstName) {
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.userName = " Spacey";
    caller.firstName = door::firstNameOf(caller.userName);
  });
  testing_door::makeRemote(2400, false);
  fake::callerSendsAt(afterTitleMs, "y");
  EXPECT_EQ(runVisit(), 0);  // ends waiting for the first line
  EXPECT_NE(sent().find("\r\n grabs some spray paint... Make your mark!\r\n"), std::string::npos);
}

TEST_F(Visit, EndingWhileTypingLeavesTheBoardAlone) {
  setBoard(numberedEntry(1));
  testing_door::makeRemote();
  callerTypes("y" "half an entry\r" "and");
  EXPECT_EQ(runVisit(), 0);
  EXPECT_NE(sent().find("Keyboard input time has expired!"), std::string::npos);
  EXPECT_EQ(board(), numberedEntry(1));
}

// On a local visit the probe always says ANSI, so the ANSI title is shown.
TEST_F(Visit, LocalVisitShowsTheAnsiTitle) {
  writeBytes(dir / "title.ans", "\x1b[1;33mANSI title\r\n");
  writeBytes(dir / "title.asc", "Plain title\r\n");
  graffiti::showTitle(testing_board::visit());
  EXPECT_EQ(testing_door::screenRow(1).substr(0, 10), "ANSI title");
  EXPECT_EQ(testing_door::attributeAt(1, 1), 0x0E);
  EXPECT_EQ(fake::pauses(), std::vector<int>{2000});
}

// A remote terminal that does not answer the probe gets the plain title,
// whatever the drop file says about ANSI.
TEST_F(Visit, SilentRemoteTerminalGetsThePlainTitle) {
  writeBytes(dir / "title.ans", "ANSI title\r\n");
  writeBytes(dir / "TITLE.ASC", "Plain title\r\n");
  testing_door::makeRemote(9600, true);
  graffiti::showTitle(testing_board::visit());
  EXPECT_EQ(sent(), "\x1b[2J\x1b[H\x1b[6n\b \b\b \b\b \b\b \bPlain title" + door::colorSequence(7) + "\r\n" +
                        door::colorSequence(7) + door::colorSequence(7) + "\r\n" + door::colorSequence(7));
}

TEST_F(Visit, SettingsWithoutTitleNamesShowNoTitle) {
  writeBytes(dir / "qribs.cfg", "9\r\n11\r\n13\r\n0\r\n");
  writeBytes(dir / "title.ans", "ANSI title\r\n");
  graffiti::loadBoardSettings(testing_board::visit());
  graffiti::showTitle(testing_board::visit());
  EXPECT_EQ(testing_door::screenRow(1).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(fake::pauses(), std::vector<int>{2000});
}

TEST_F(Visit, DoorTitleIsSetForTheStatusLine) {
  callerTypes("n");
  testing_door::makeRemote();
  EXPECT_EQ(runVisit(), 0);
  EXPECT_EQ(door::callerRecord().doorTitle, "The Qrib v5.3");
}

}  // namespace
