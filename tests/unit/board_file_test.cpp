// The board file: listing, appending, trimming and what happens when the disk
// fails part way.
#include "board_fixture.h"

#include "driver/setup/event_log.h"
#include "driver/setup/settings.h"
#include "driver/term/output.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <csignal>
#include <functional>
#include <optional>

// Reads of a file at or past an offset fail (EIO) while armed: a disk that
// fails part way through the board. Every pread of this program comes here.
namespace {
std::int64_t failReadsFrom = -1;
bool failReadsOfTheStart = false;  // reads at offset 0 fail, others not
}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const auto realPread = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  if ((failReadsFrom >= 0 && offset + static_cast<off_t>(size) > failReadsFrom) || (failReadsOfTheStart && offset == 0)) {
    errno = EIO;
    return -1;
  }
  return realPread(fd, buffer, size, offset);
}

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
  graffiti::listBoard(testing_board::visit());
  EXPECT_EQ(fake::takeLineSent(), "\x0c" + shown(c.shownLines));
  EXPECT_EQ(testing_board::visit().entriesShown, c.entries);
  if (c.board) {
    EXPECT_EQ(board(), *c.board);
  } else {
    EXPECT_FALSE(boardExists());
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Listing, ::testing::ValuesIn(listingCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(BoardTest, ListingColoursFromTheSettings) {
  testing_board::visit().settings.entryColor = 30;  // yellow on blue
  testing_board::visit().settings.authorColor = 12;
  testing_board::visit().settings.separatorColor = 5;
  setBoard(entryBytes({"a", "b", "c", "d", "e"}, "Ann"));
  testing_door::makeRemote();
  graffiti::listBoard(testing_board::visit());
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

// A board longer than the listing's buffer, whose disk fails beyond the
// first buffer: the entries read before the error are shown, then the
// program ends with the read error's number.
TEST_F(BoardTest, ReadErrorWhileListingShowsTheEntriesReadBeforeIt) {
  const int entries = 2000;  // far more than one buffer
  setBoard(numberedBoard(1, entries));
  testing_door::makeRemote(2400, false);
  failReadsFrom = 65536;
  const int code = exitCodeOf([] { graffiti::listBoard(testing_board::visit()); });
  failReadsFrom = -1;
  EXPECT_EQ(code, 100);
  const std::string sent = fake::takeLineSent();
  EXPECT_NE(sent.find("Author 1\r\n"), std::string::npos);
  // Every entry wholly within the bytes that could be read, and none after.
  const int readable = static_cast<int>(65536 / numberedEntry(entries).size());
  EXPECT_NE(sent.find("Author " + std::to_string(readable - 20) + "\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("Author " + std::to_string(entries) + "\r\n"), std::string::npos);
  EXPECT_EQ(testing_board::visit().entriesShown, static_cast<int>(std::count(sent.begin(), sent.end(), '\xC4') / 78));
}

// The trim comes after the quip: a trim that fails (here the board cannot be
// read back) ends the program once the caller has been told the entry is up,
// and the entry stays.
TEST_F(BoardTest, TrimRunsAfterTheQuip) {
  setBoard(numberedBoard(1, 3));
  testing_door::makeRemote(2400, false);
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.minutesLeft = 30;
    caller.userName = "Quip Reader";
  });
  graffiti::listBoard(testing_board::visit());
  fake::pressText("a\rb\rc\rd\re\r\r");
  fake::takeLineSent();
  // Appending reads only the last bytes of the board; the trim reads from its start.
  failReadsOfTheStart = true;
  const int code = exitCodeOf([] { graffiti::enterGraffiti(testing_board::visit()); });
  failReadsOfTheStart = false;
  EXPECT_EQ(code, 100);
  EXPECT_NE(fake::takeLineSent().find(graffiti::closingQuip), std::string::npos);
  EXPECT_EQ(board(), numberedBoard(1, 3) + entryBytes({"a", "b", "c", "d", "e"}, "Quip Reader"));
}

// A board that is no regular file lists as an empty board and never blocks;
// saving to it is still an error.
TEST_F(BoardTest, BoardThatIsNoRegularFileListsAsEmpty) {
  const auto makers = std::vector<std::pair<const char*, std::function<void()>>>{
      {"directory", [&] { fs::create_directory(dir / "Qrib.dat"); }},
      {"fifo", [&] { ASSERT_EQ(mkfifo((dir / "Qrib.dat").c_str(), 0600), 0); }},
      {"device", [&] { fs::create_symlink("/dev/zero", dir / "Qrib.dat"); }},
  };
  for (const auto& [kind, make] : makers) {
    fs::remove_all(dir / "Qrib.dat");
    make();
    testing_door::makeRemote(2400, false);
    fake::takeLineSent();
    EXPECT_EQ(exitCodeOf([] { graffiti::listBoard(testing_board::visit()); }), -1) << kind;
    EXPECT_EQ(testing_board::visit().entriesShown, 0) << kind;
    EXPECT_EQ(fake::takeLineSent(), "\x0c") << kind;
    EXPECT_EQ(exitCodeOf([] { graffiti::appendEntry(testing_board::visit(), {{"a"}, "Ann"}); }), 5) << kind;
  }
}

TEST_F(BoardTest, FirstEntryCreatesTheBoardWithSixLines) {
  graffiti::appendEntry(testing_board::visit(), {{"one", "", "three", "", ""}, "Ann Author"});
  EXPECT_EQ(board(), "one\r\n\r\nthree\r\n\r\n\r\nAnn Author\r\n");
}

TEST_F(BoardTest, AppendGoesAfterTheLastEntry) {
  setBoard(numberedBoard(1, 2));
  graffiti::appendEntry(testing_board::visit(), {{"a", "b", "c", "d", "e"}, "Ann"});
  EXPECT_EQ(board(), numberedBoard(1, 2) + entryBytes({"a", "b", "c", "d", "e"}, "Ann"));
}

TEST_F(BoardTest, BoardNameIgnoresLetterCase) {
  writeBytes(dir / "qrib.dat", numberedEntry(1));
  graffiti::appendEntry(testing_board::visit(), {{"a"}, "Ann"});
  EXPECT_FALSE(boardExists());
  EXPECT_EQ(readBytes(dir / "qrib.dat"), numberedEntry(1) + entryBytes({"a"}, "Ann"));
}

// An end mark within the last 128 bytes is cut before appending, so the new
// entry is not hidden behind it; one further back is left alone.
TEST_F(BoardTest, EndMarkNearTheEndIsCutBeforeAppending) {
  setBoard(numberedBoard(1, 3) + "\x1a\x1a junk");
  graffiti::appendEntry(testing_board::visit(), {{"a"}, "Ann"});
  EXPECT_EQ(board(), numberedBoard(1, 3) + entryBytes({"a"}, "Ann"));
}

TEST_F(BoardTest, EndMarkFurtherBackStays) {
  const std::string old = "\x1a" + std::string(128, 'z');
  setBoard(old);
  graffiti::appendEntry(testing_board::visit(), {{"a"}, "Ann"});
  EXPECT_EQ(board(), old + entryBytes({"a"}, "Ann"));
}

// Nothing a caller types, and nothing in a drop file's name, can end a line,
// end the board or reach another caller's screen as a control.
TEST_F(BoardTest, StoredLinesHoldNoControlBytes) {
  graffiti::BoardEntry entry;
  entry.lines = {"split\nhere", "end\x1amark", "\x1b[2J\x1b[1;1Hgone", "bell\x07\x7f\x08tab\tnul" + std::string(1, '\0'),
                 "caf\x82 \xC9\xCD\xBB \xFF"};
  entry.author = "Evil\r\nName\x1a";
  graffiti::appendEntry(testing_board::visit(), entry);
  EXPECT_EQ(board(), entryBytes({"splithere", "endmark", "[2J[1;1Hgone", "belltabnul", "caf\x82 \xC9\xCD\xBB \xFF"},
                                "EvilName"));
}

TEST_F(BoardTest, StoredLinesAreCutTo79AfterDroppingControls) {
  const std::string long79(79, 'q');
  graffiti::appendEntry(testing_board::visit(), {{"\x1b\x1b" + long79 + "extra"}, std::string(100, 'n')});
  EXPECT_EQ(board(), entryBytes({long79}, std::string(79, 'n')));
}

// The trim removes what the visit listed: on a board of three entries, the
// visit that lists them and appends a fourth leaves that fourth alone,
// whatever the shape of the three.
struct TrimCase {
  const char* name;
  std::string board;
};

std::vector<TrimCase> trimCases() {
  return {
      {"ThreeWholeEntries", numberedBoard(1, 3)},
      {"LastOfTheThreeShort", numberedBoard(1, 2) + "c\r\nd\r\n"},
      {"ExtraEmptyLineIsTheThird", numberedBoard(1, 2) + "\r\n"},
      {"NoLineEndAtTheEnd", numberedBoard(1, 2) + "x"},
      {"EndMarkCutByTheAppend", numberedBoard(1, 3) + "\x1a junk"},
      {"LoneLineFeeds", "1\n2\n3\n4\n5\nA\n1\n2\n3\n4\n5\nB\n1\n2\n3\n4\n5\nC\n"},
  };
}

const graffiti::BoardEntry fourth{{"a", "b", "c", "d", "e"}, "Fourth"};
const std::string fourthBytes = entryBytes({"a", "b", "c", "d", "e"}, "Fourth");

class Trim : public BoardTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(Trim, LeavesTheNewEntryAlone) {
  setBoard(GetParam().board);
  graffiti::listBoard(testing_board::visit());
  ASSERT_EQ(testing_board::visit().entriesShown, 3);
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_EQ(board(), fourthBytes);
  // Nothing is left beside the board.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, Trim, ::testing::ValuesIn(trimCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Another node saves between this visit's listing and its trim: its entry
// stays, before this visit's own.
TEST_F(BoardTest, TrimKeepsAnEntrySavedAfterTheListing) {
  setBoard(numberedBoard(1, 3));
  graffiti::listBoard(testing_board::visit());
  setBoard(numberedBoard(1, 3) + numberedEntry(9));
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_EQ(board(), numberedEntry(9) + fourthBytes);
}

// The trim's log line counts what it removed and what stays: the new entry,
// and any another node saved between the listing and the trim, whatever
// their line ends.
TEST_F(BoardTest, TrimLogsTheEntriesRemovedAndLeft) {
  struct Case {
    std::string savedMeanwhile;
    std::string logged;
  };
  const Case cases[] = {
      {"", "board trimmed: 3 entries removed, 1 entry left"},
      {numberedEntry(9), "board trimmed: 3 entries removed, 2 entries left"},
      {"1\r2\r3\r4\r5\rA\r" + numberedEntry(10), "board trimmed: 3 entries removed, 3 entries left"},
      {"1\n2\n3\n4\n5\nA\n1\n2", "board trimmed: 3 entries removed, 3 entries left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    door::putSetting(*door::findSetting("log"), "Qrib.log");
    door::startVisitLog();
    fs::remove(dir / "Qrib.log");
    setBoard(numberedBoard(1, 3));
    graffiti::listBoard(testing_board::visit());
    setBoard(numberedBoard(1, 3) + c.savedMeanwhile);
    ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
    graffiti::trimBoard(testing_board::visit());
    const std::string log = readBytes(dir / "Qrib.log");
    EXPECT_TRUE(log.ends_with(" " + c.logged + "\n")) << log;
  }
}

// Another node that listed the same three trimmed first: what this visit
// listed is gone already, and nothing else is removed.
TEST_F(BoardTest, TrimAfterAnotherNodesTrimRemovesNothing) {
  setBoard(numberedBoard(1, 3));
  graffiti::listBoard(testing_board::visit());
  setBoard(numberedEntry(9) + numberedEntry(10) + numberedEntry(11));
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_EQ(board(), numberedEntry(9) + numberedEntry(10) + numberedEntry(11) + fourthBytes);
}

TEST_F(BoardTest, NoTrimUnlessThreeWereListed) {
  for (int entries : {0, 2, 4}) {
    setBoard(numberedBoard(1, entries));
    graffiti::listBoard(testing_board::visit());
    ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
    graffiti::trimBoard(testing_board::visit());
    EXPECT_EQ(board(), numberedBoard(1, entries) + fourthBytes) << entries << " listed";
  }
}

TEST_F(BoardTest, TrimKeepsThePermissionsOfTheBoard) {
  setBoard(numberedBoard(1, 3));
  fs::permissions(dir / "Qrib.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write);
  graffiti::listBoard(testing_board::visit());
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_EQ(board(), fourthBytes);
  EXPECT_EQ(fs::status(dir / "Qrib.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
}

// Nodes whose directories link to one shared board keep sharing it after a
// trim: the new file replaces the real board, not the link.
TEST_F(BoardTest, TrimFollowsALinkToASharedBoard) {
  fs::create_directories(dir / "shared");
  writeBytes(dir / "shared" / "Qrib.dat", numberedBoard(1, 3));
  fs::create_symlink("shared/Qrib.dat", dir / "Qrib.dat");
  graffiti::listBoard(testing_board::visit());
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_TRUE(fs::is_symlink(dir / "Qrib.dat"));
  EXPECT_EQ(readBytes(dir / "shared" / "Qrib.dat"), fourthBytes);
}

// A board hard-linked into another node's directory stays one board.
TEST_F(BoardTest, TrimKeepsAHardLinkedBoardOneBoard) {
  fs::create_directories(dir / "node2");
  setBoard(numberedBoard(1, 3));
  fs::create_hard_link(dir / "Qrib.dat", dir / "node2" / "Qrib.dat");
  graffiti::listBoard(testing_board::visit());
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_EQ(board(), fourthBytes);
  EXPECT_TRUE(fs::equivalent(dir / "Qrib.dat", dir / "node2" / "Qrib.dat"));
  EXPECT_EQ(fs::hard_link_count(dir / "Qrib.dat"), 2u);
}

// An ACL in the kernel's format (system.posix_acl_access): the owner rw, the
// user nobody rw, the group r, mask rw, others nothing.
std::string aclGivingNobodyWrite() {
  std::string acl;
  const auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) acl += static_cast<char>(v >> (8 * i) & 0xFF); };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl += static_cast<char>(tag & 0xFF);
    acl += static_cast<char>(tag >> 8);
    acl += static_cast<char>(perm & 0xFF);
    acl += static_cast<char>(perm >> 8);
    put32(id);
  };
  put32(2);  // the format's version
  entry(0x01, 6, 0xFFFFFFFF);  // owner
  entry(0x02, 6, 65534);       // user nobody
  entry(0x04, 4, 0xFFFFFFFF);  // group
  entry(0x10, 6, 0xFFFFFFFF);  // mask
  entry(0x20, 0, 0xFFFFFFFF);  // others
  return acl;
}

std::string attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

TEST_F(BoardTest, TrimKeepsTheAclAndTheAttributesOfTheBoard) {
  setBoard(numberedBoard(1, 3));
  const fs::path path = dir / "Qrib.dat";
  const std::string acl = aclGivingNobodyWrite();
  if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      setxattr(path.c_str(), "user.qrib.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACLs or user attributes";
  const auto modeBefore = fs::status(path).permissions();
  graffiti::listBoard(testing_board::visit());
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_EQ(board(), fourthBytes);
  EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(path, "user.qrib.note"), "kept");
  EXPECT_EQ(fs::status(path).permissions(), modeBefore);
}

// New files of trims whose door died are removed by the next trim; one of a
// door that still runs stays.
TEST_F(BoardTest, TrimRemovesNewFilesOfDoorsThatDied) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = "Qrib.dat.tmp." + std::to_string(gone) + ".0";
  const std::string alive = "Qrib.dat.tmp." + std::to_string(getppid()) + ".3";
  writeBytes(dir / stale, numberedEntry(7));
  writeBytes(dir / alive, numberedEntry(8));
  writeBytes(dir / "Qrib.dat.tmp.notes", "a sysop's own file");
  setBoard(numberedBoard(1, 3));
  graffiti::listBoard(testing_board::visit());
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  graffiti::trimBoard(testing_board::visit());
  EXPECT_EQ(board(), fourthBytes);
  EXPECT_FALSE(fs::exists(dir / stale));
  EXPECT_TRUE(fs::exists(dir / alive));
  EXPECT_TRUE(fs::exists(dir / "Qrib.dat.tmp.notes"));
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
  EXPECT_EQ(exitCodeWithFileLimit(before.size() + 20, [] { graffiti::appendEntry(testing_board::visit(), {{std::string(60, 'p')}, "Ann"}); }),
            101);
  EXPECT_EQ(board(), before);
}

TEST_F(BoardTest, DiskFullDuringATrimLeavesTheBoardWhole) {
  setBoard(numberedBoard(1, 3));
  graffiti::listBoard(testing_board::visit());
  ASSERT_TRUE(graffiti::appendEntry(testing_board::visit(), fourth));
  const std::string before = board();
  EXPECT_EQ(exitCodeWithFileLimit(20, [] { graffiti::trimBoard(testing_board::visit()); }), 101);
  EXPECT_EQ(board(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(BoardTest, BoardThatCannotBeOpenedEndsWithTheErrorNumber) {
  fs::create_directories(dir / "Qrib.dat");
  EXPECT_EQ(exitCodeOf([] { graffiti::appendEntry(testing_board::visit(), {{"a"}, "Ann"}); }), 5);
}

}  // namespace
