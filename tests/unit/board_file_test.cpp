// The board file: listing, appending, trimming and what happens when the disk
// fails part way.
#include "board_fixture.h"

#include "driver/term/output.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <optional>

namespace {

using namespace testing_board;
namespace fake = platform::fake;

const std::string sep = std::string(78, '\xC4');

// What a plain (non-ANSI) remote caller receives for listed lines.
std::string shown(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}
std::vector<std::string> shownEntry(std::vector<std::string> lines, const std::string& author) {
  lines.resize(5);
  lines.push_back(author);
  lines.push_back(sep);
  return lines;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ListingCase {
  const char* name;
  std::optional<std::string> board;
  int entries;
  std::vector<std::string> shownLines;
};

std::vector<ListingCase> listingCases() {
  const std::string x100(100, 'x');
  const std::string a100(100, 'a');
  return {
      {"NoBoardFile", std::nullopt, 0, {}},
      {"EmptyBoardFile", "", 0, {}},
      {"OneWholeEntry", entryBytes({"one", "", "three", "", "five"}, "Ann"), 1,
       shownEntry({"one", "", "three", "", "five"}, "Ann")},
      {"ShortLastEntryCountsWithEmptyLines", entryBytes({"a"}, "Bo") + "c\r\nd\r\n", 2,
       shownEntry({"a"}, "Bo") + shownEntry({"c", "d"}, "")},
      {"ExtraEmptyLineIsOneMoreEntry", entryBytes({"a"}, "Bo") + "\r\n", 2,
       shownEntry({"a"}, "Bo") + shownEntry({}, "")},
      {"LongTextLineShowsItsFirst79", entryBytes({x100}, a100), 1, shownEntry({x100.substr(0, 79)}, a100.substr(0, 80))},
      {"EndMarkEndsTheBoardInsideAnEntry",
       entryBytes({"a"}, "Bo") + "c\r\nd\x1a" "e\r\n" + entryBytes({"hidden"}, "Hid"), 2,
       shownEntry({"a"}, "Bo") + shownEntry({"c", "d"}, "")},
      {"LoneLineFeedsEndLines", "1\n2\n3\n4\n5\nLF Writer\n", 1, shownEntry({"1", "2", "3", "4", "5"}, "LF Writer")},
      // Boards written before are listed as they are: ANSI art in old
      // entries still reaches the caller unchanged.
      {"OldAnsiEntryListedUnchanged", entryBytes({"\x1b[1;31mred\x1b[0m"}, "Old Timer"), 1,
       shownEntry({"\x1b[1;31mred\x1b[0m"}, "Old Timer")},
  };
}

class Listing : public BoardTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(Listing, WhatTheCallerSeesAndTheCount) {
  const ListingCase& c = GetParam();
  if (c.board) setBoard(*c.board);
  testing_door::makeRemote(2400, false);
  qrib::listBoard();
  EXPECT_EQ(fake::takeLineSent(), "\x0c" + shown(c.shownLines));
  EXPECT_EQ(qrib::entriesShown, c.entries);
  if (c.board) {
    EXPECT_EQ(board(), *c.board);
  } else {
    EXPECT_FALSE(boardExists());
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Listing, ::testing::ValuesIn(listingCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(BoardTest, ListingColoursFromTheSettings) {
  qrib::boardSettings.entryColor = 30;  // yellow on blue
  qrib::boardSettings.authorColor = 12;
  qrib::boardSettings.separatorColor = 5;
  setBoard(entryBytes({"a", "b", "c", "d", "e"}, "Ann"));
  testing_door::makeRemote();
  qrib::listBoard();
  const auto sgr = [](int attribute) { return door::colorSequence(attribute); };
  // Each line ends in light grey and goes back to its colour.
  const auto line = [&](const std::string& text, int attribute) { return text + sgr(7) + "\r\n" + sgr(attribute); };
  const std::string expected = "\x1b[2J\x1b[H" + sgr(30) + line("a", 30) + line("b", 30) + line("c", 30) + line("d", 30) +
                               line("e", 30) + sgr(12) + line("Ann", 12) + sgr(5) + line(sep, 5);
  EXPECT_EQ(fake::takeLineSent(), expected);
  EXPECT_EQ(testing_door::screenRow(1).substr(0, 1), "a");
  EXPECT_EQ(testing_door::attributeAt(1, 1), 0x1E);
  EXPECT_EQ(testing_door::attributeAt(1, 6), 0x0C);
  EXPECT_EQ(testing_door::screenRow(7).substr(0, 79), sep + " ");
}

TEST_F(BoardTest, FirstEntryCreatesTheBoardWithSixLines) {
  qrib::appendEntry({{"one", "", "three", "", ""}, "Ann Author"});
  EXPECT_EQ(board(), "one\r\n\r\nthree\r\n\r\n\r\nAnn Author\r\n");
}

TEST_F(BoardTest, AppendGoesAfterTheLastEntry) {
  setBoard(numberedBoard(1, 2));
  qrib::appendEntry({{"a", "b", "c", "d", "e"}, "Ann"});
  EXPECT_EQ(board(), numberedBoard(1, 2) + entryBytes({"a", "b", "c", "d", "e"}, "Ann"));
}

TEST_F(BoardTest, BoardNameIgnoresLetterCase) {
  writeBytes(dir / "qrib.dat", numberedEntry(1));
  qrib::appendEntry({{"a"}, "Ann"});
  EXPECT_FALSE(boardExists());
  EXPECT_EQ(readBytes(dir / "qrib.dat"), numberedEntry(1) + entryBytes({"a"}, "Ann"));
}

// An end mark within the last 128 bytes is cut before appending, so the new
// entry is not hidden behind it; one further back is left alone.
TEST_F(BoardTest, EndMarkNearTheEndIsCutBeforeAppending) {
  setBoard(numberedBoard(1, 3) + "\x1a\x1a junk");
  qrib::appendEntry({{"a"}, "Ann"});
  EXPECT_EQ(board(), numberedBoard(1, 3) + entryBytes({"a"}, "Ann"));
}

TEST_F(BoardTest, EndMarkFurtherBackStays) {
  const std::string old = "\x1a" + std::string(128, 'z');
  setBoard(old);
  qrib::appendEntry({{"a"}, "Ann"});
  EXPECT_EQ(board(), old + entryBytes({"a"}, "Ann"));
}

// Nothing a caller types, and nothing in a drop file's name, can end a line,
// end the board or reach another caller's screen as a control.
TEST_F(BoardTest, StoredLinesHoldNoControlBytes) {
  qrib::BoardEntry entry;
  entry.lines = {"split\nhere", "end\x1amark", "\x1b[2J\x1b[1;1Hgone", "bell\x07\x7f\x08tab\tnul" + std::string(1, '\0'),
                 "caf\x82 \xC9\xCD\xBB \xFF"};
  entry.author = "Evil\r\nName\x1a";
  qrib::appendEntry(entry);
  EXPECT_EQ(board(), entryBytes({"splithere", "endmark", "[2J[1;1Hgone", "belltabnul", "caf\x82 \xC9\xCD\xBB \xFF"},
                                "EvilName"));
}

TEST_F(BoardTest, StoredLinesAreCutTo79AfterDroppingControls) {
  const std::string long79(79, 'q');
  qrib::appendEntry({{"\x1b\x1b" + long79 + "extra"}, std::string(100, 'n')});
  EXPECT_EQ(board(), entryBytes({long79}, std::string(79, 'n')));
}

struct TrimCase {
  const char* name;
  std::string board;
  std::string expected;
};

std::vector<TrimCase> trimCases() {
  return {
      {"KeepsTheNewestWholeEntry", numberedBoard(1, 4), numberedEntry(4)},
      {"OneEntryStays", numberedEntry(1), numberedEntry(1)},
      // Fewer than three pairs: empty pairs stand in before them.
      {"ShortBoardIsPaddedInFront", "a\r\nb\r\n", "\r\n\r\n\r\n\r\na\r\nb\r\n"},
      {"OddLineCountEndsWithAnEmptyLine", numberedEntry(1) + "x\r\n",
       "entry 1 line 3\r\nentry 1 line 4\r\nentry 1 line 5\r\nAuthor 1\r\nx\r\n\r\n"},
      {"EmptyBoardBecomesSixEmptyLines", "", "\r\n\r\n\r\n\r\n\r\n\r\n"},
  };
}

class Trim : public BoardTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(Trim, KeepsTheLastSixLines) {
  setBoard(GetParam().board);
  qrib::trimBoard();
  EXPECT_EQ(board(), GetParam().expected);
  // Nothing is left beside the board.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, Trim, ::testing::ValuesIn(trimCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(BoardTest, TrimKeepsThePermissionsOfTheBoard) {
  setBoard(numberedBoard(1, 4));
  fs::permissions(dir / "Qrib.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write);
  qrib::trimBoard();
  EXPECT_EQ(fs::status(dir / "Qrib.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
}

// Nodes whose directories link to one shared board keep sharing it after a
// trim: the new file replaces the real board, not the link.
TEST_F(BoardTest, TrimFollowsALinkToASharedBoard) {
  fs::create_directories(dir / "shared");
  writeBytes(dir / "shared" / "Qrib.dat", numberedBoard(1, 4));
  fs::create_symlink("shared/Qrib.dat", dir / "Qrib.dat");
  qrib::trimBoard();
  EXPECT_TRUE(fs::is_symlink(dir / "Qrib.dat"));
  EXPECT_EQ(readBytes(dir / "shared" / "Qrib.dat"), numberedEntry(4));
}

// Runs fn in a child process whose files may grow to at most limit bytes
// (a disk that fills up), and gives its exit code.
int exitCodeWithFileLimit(rlim_t limit, const std::function<void()>& fn) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit fileLimit{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileLimit);
    _exit(exitCodeOf(fn) & 0xFF);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BoardTest, DiskFullPartWayThroughAnAppendLeavesTheBoardAsItWas) {
  setBoard(numberedBoard(1, 4));
  const std::string before = board();
  // Room for part of the entry only.
  EXPECT_EQ(exitCodeWithFileLimit(before.size() + 20, [] { qrib::appendEntry({{std::string(60, 'p')}, "Ann"}); }),
            101);
  EXPECT_EQ(board(), before);
}

TEST_F(BoardTest, DiskFullDuringATrimLeavesTheBoardWhole) {
  setBoard(numberedBoard(1, 4));
  const std::string before = board();
  EXPECT_EQ(exitCodeWithFileLimit(20, [] { qrib::trimBoard(); }), 101);
  EXPECT_EQ(board(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(BoardTest, BoardThatCannotBeOpenedEndsWithTheErrorNumber) {
  fs::create_directories(dir / "Qrib.dat");
  EXPECT_EQ(exitCodeOf([] { qrib::appendEntry({{"a"}, "Ann"}); }), 5);
}

}  // namespace
