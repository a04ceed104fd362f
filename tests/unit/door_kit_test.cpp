// The door kit as a door uses it: UTF-8 text to code page 437 and back, the
// shared file's lock (a try never waits; the lock goes with the value), the
// door's waits with the driver's checks, the text reader over a shared file,
// and the caller and title a door value sees.
#include "board_fixture.h"

#include "driver/kit/attach.h"
#include "driver/supervise/status_line.h"
#include "qrib/qrib.h"

#include <chrono>
#include <string>

namespace {

using namespace testing_board;
using namespace std::chrono_literals;
namespace fake = platform::fake;

// Input in UTF-8, the bytes expected in code page 437, and a label that is printed if they differ.
struct TextCase {
  const char* name;
  std::string utf8;
  std::string cp437;
};

TEST(KitText, Utf8BecomesCodePage437) {
  const TextCase cases[] = {
      {"ASCII as it is", "Hello, world! ~", "Hello, world! ~"},
      {"accented letters", "café à bientôt", "caf\x82 \x85 bient\x93t"},
      {"box drawing and blocks", "═║╔░█", "\xCD\xBA\xC9\xB0\xDB"},
      {"the PC's pictures", "☺♥", "\x01\x03"},
      {"a character code page 437 lacks", "a—b€", "a?b?"},
      {"a lead byte cut short", "a\xC3", "a?"},
      {"a lead byte before ASCII", "\xC3(", "?("},
      {"an overlong slash", "\xC0\xAF/", "?" "?/"},
      {"a surrogate", "\xED\xA0\x80!", "??" "?!"},
      {"beyond Unicode", "\xF5\x80\x80\x80", "????"},
  };
  for (const TextCase& test : cases) EXPECT_EQ(qrib::toCp437(test.utf8), test.cp437) << test.name;
}

// Goes out to UTF-8 and back for the bytes 32 to 255 but 127. Two bytes that shared one Unicode
// character would show here, as one of them would come back as the other.
TEST(KitText, EveryCodePage437ByteComesBackFromItsUtf8) {
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;
    const std::string cp437(1, static_cast<char>(byte));
    EXPECT_EQ(qrib::toCp437(qrib::toUtf8(cp437)), cp437) << byte;
  }
}

// Needs files but no caller: the names given to the kit have no directory and are found in the
// board fixture's dir.
class KitFiles : public BoardTest {};

TEST_F(KitFiles, ATryNeverWaitsAndTheLockGoesWithTheValue) {
  {
    // Held for the length of this block. Both opens happen in one process, so the lock has to work
    // between two opens there and not just between processes.
    auto held = qrib::SharedFile::tryOpen("LIST.TXT", qrib::Lock::exclusive);
    ASSERT_TRUE(held.ok());
    // The real clock, not the fake one: a try that slept or blocked for real would leave no trace
    // in fake time.
    const auto before = std::chrono::steady_clock::now();
    auto other = qrib::SharedFile::tryOpen("LIST.TXT", qrib::Lock::shared);
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().kind(), qrib::ErrorKind::busy);
    EXPECT_LT(took, 5ms);
  }
  // The closing brace destroyed the first value. An exclusive lock succeeds now only if that
  // destructor gave up the old one.
  auto again = qrib::SharedFile::tryOpen("LIST.TXT", qrib::Lock::exclusive);
  EXPECT_TRUE(again.ok());
}

// A caller of the kit branches on the kind, so a missing file and one that is there but refuses to
// open must not look alike. The text reader reports a missing file by the same kind as the shared
// file does.
TEST_F(KitFiles, MissingAndRefusedFilesAreErrorsOfTheirKind) {
  auto missing = qrib::SharedFile::tryOpen("NOFILE.TXT", qrib::Lock::shared);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), qrib::ErrorKind::notFound);
  // A directory stands in for a file that cannot be opened; this works whatever rights the test
  // runs with.
  fs::create_directory(dir / "ADIR");
  auto directory = qrib::SharedFile::tryOpen("ADIR", qrib::Lock::exclusive);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().kind(), qrib::ErrorKind::denied);
  EXPECT_FALSE(directory.error().reason().empty());
  auto text = qrib::TextFile::open("NOFILE.TXT");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind(), qrib::ErrorKind::notFound);
}

// The listing's reader: by the text files' rules, up to the length noted,
// whatever is appended meanwhile; taken counts every byte handed out.
TEST_F(KitFiles, TheReaderOfASharedFileStopsAtTheLengthNoted) {
  writeBytes(dir / "LIST.TXT", "one\r\ntwo\nthree\r");
  auto file = qrib::SharedFile::tryOpen("LIST.TXT", qrib::Lock::exclusive);
  ASSERT_TRUE(file.ok());
  // The bound of 9 is the first two lines with their ends: "one" with CR LF is 5 bytes, "two" with
  // LF is 4. The third line and the later append lie beyond it.
  qrib::TextFile reader = qrib::TextFile::reading(*file, 9);
  ASSERT_TRUE(file->append("four\r\n").ok());
  EXPECT_EQ(reader.line(), "one");
  EXPECT_EQ(reader.taken(), 5);
  // The length limits what is returned, not what is consumed. The rest of "two" and its LF are
  // skipped, so taken goes from 5 to 9 and the next read starts on a new line.
  EXPECT_EQ(reader.line(2), "tw");
  EXPECT_EQ(reader.taken(), 9);
  EXPECT_TRUE(reader.atEnd());
  // Reading on at the end gives an empty string and leaves the status good, so a loop must ask
  // atEnd to tell the end from an empty line.
  EXPECT_EQ(reader.line(), "");
  EXPECT_TRUE(reader.status().ok());
}

TEST_F(KitFiles, ABadNumberIsAnErrorOfItsKind) {
  writeBytes(dir / "NUMBERS.TXT", "12\r\nten\r\n");
  auto file = qrib::TextFile::open("NUMBERS.TXT");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->number(), 12);
  // The 0 alone does not show a failure, as a file may hold a real 0. The status does, and it
  // keeps the text and the line number for a message.
  EXPECT_EQ(file->number(), 0);
  ASSERT_FALSE(file->status().ok());
  EXPECT_EQ(file->status().error().kind(), qrib::ErrorKind::badNumber);
  EXPECT_EQ(file->numberText(), "ten");
  EXPECT_EQ(file->numberLine(), 2);
}

// Puts a remote caller on the line, so that waits can be cut short by a hang-up or by the end of
// the caller's time.
class KitDoor : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // Gives the caller 30 minutes, more than the long wait of 130 seconds needs; the test of
    // expiring time lowers this itself.
    testing_door::arrangeCaller([](door::CallerRecord& caller) {
      caller.minutesLeft = 30;
      caller.userName = "Ann Smith";
    });
    // Opens the port and, if no start time is noted yet, starts the visit's clock. ANSI is off, so
    // the bytes sent can be compared as plain text.
    testing_door::makeRemote(2400, false);
  }
};

TEST_F(KitDoor, AWaitLastsItsTimeAndLeavesTheCallersKeys) {
  qrib::Door door = qrib::kit::Attach::door({.name = "kit"});
  // The key arrives while the door waits. The wait must neither end early because of it nor
  // swallow it, so readKey still finds it afterwards.
  fake::callerSendsAt(100, "y");
  const std::int64_t start = fake::nowMs();
  door.wait(1500ms);
  EXPECT_GE(fake::nowMs() - start, 1500);
  EXPECT_LT(fake::nowMs() - start, 1600);
  EXPECT_EQ(door.readKey(), 'y');
}

// A long wait is the driver's own idle wait: the status line keeps time.
TEST_F(KitDoor, ALongWaitKeepsTheStatusLineUpToDate) {
  qrib::Door door = qrib::kit::Attach::door({.name = "kit"});
  door::drawStatusLine(false);
  const std::string before = testing_door::screenRow(24);
  // 130 seconds are 2 minutes and 10 seconds, so the row must show 2 minutes of time on. Nothing
  // here draws the line again; the wait has to do it.
  door.wait(130s);
  EXPECT_NE(testing_door::screenRow(24), before);
  EXPECT_NE(testing_door::screenRow(24).find("Time On  :   2"), std::string::npos) << testing_door::screenRow(24);
}

// A setting of the door's own under a name already taken would never be
// read: the door's author hears of it before any caller does.
TEST_F(KitDoor, ASettingUnderATakenNameIsRefusedAtTheStart) {
  // Two ways to clash: "log" is a name the driver already uses, while "wall" is given twice by the
  // door itself.
  for (const char* taken : {"log", "wall"}) {
    qrib::Identity identity{.name = "kit"};
    identity.settings.push_back({"wall", "", "", "the wall"});
    // Renames the setting just added, leaving one that clashes with the driver's; the other branch
    // adds a second "wall" instead.
    if (std::string(taken) == "log") identity.settings.front().name = "log";
    else identity.settings.push_back({"wall", "", "", "the wall again"});
    char program[] = "kit";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(exitCodeOf([&] { qrib::Door door(1, argv, identity); }), 70) << taken;
    EXPECT_NE(fake::stderrText().find(std::string("kit: the door's setting \"") + taken + "\" has the name of another"),
              std::string::npos)
        << fake::stderrText();
  }
}

TEST_F(KitDoor, AHangUpEndsAWait) {
  qrib::Door door = qrib::kit::Attach::door({.name = "kit"});
  // Times for the fake line are points on its clock, hence the sum with nowMs.
  fake::hangUpAt(fake::nowMs() + 300);
  const int code = exitCodeOf([&] { door.wait(10s); });
  // A lost carrier ends the visit in the normal way, with code 0, from inside the wait. The clock
  // shows that the remaining seconds were not waited out.
  EXPECT_EQ(code, 0);
  EXPECT_LT(fake::nowMs(), 1000);
  EXPECT_NE(fake::takeLineSent().find("Loss of Carrier Detected!"), std::string::npos);
}

TEST_F(KitDoor, TheEndOfTheCallersTimeEndsALongWait) {
  // Replaces the 30 minutes from SetUp. Noting the start time again makes the single minute count
  // from here.
  testing_door::arrangeCaller([](door::CallerRecord& caller) { caller.minutesLeft = 1; });
  door::noteDoorStartTime();
  qrib::Door door = qrib::kit::Attach::door({.name = "kit"});
  const int code = exitCodeOf([&] { door.wait(std::chrono::minutes(5)); });
  EXPECT_EQ(code, 0);
  // The minute is up at 60 seconds; 10 more are allowed for the driver to notice and say so. The
  // full wait would take 300.
  EXPECT_LE(fake::nowMs(), 70'000);
  EXPECT_NE(fake::takeLineSent().find("Sorry, your time has expired!"), std::string::npos);
}

TEST_F(KitDoor, AnOpenWaitsForTheLockUpToItsBoundWithTheChecks) {
  qrib::Door door = qrib::kit::Attach::door({.name = "kit"});
  // This value stays alive to the end of the test, so neither open below can get its lock.
  auto held = qrib::SharedFile::tryOpen("LIST.TXT", qrib::Lock::exclusive);
  ASSERT_TRUE(held.ok());
  const std::int64_t start = fake::nowMs();
  auto waited = door.openShared("LIST.TXT", qrib::Lock::shared, 3s);
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error().kind(), qrib::ErrorKind::busy);
  // Unlike tryOpen, the door's open keeps trying until its 3 seconds are over, and then reports
  // busy just the same.
  EXPECT_GE(fake::nowMs() - start, 3000);
  EXPECT_LT(fake::nowMs() - start, 3300);
  // With a hang-up meanwhile, the wait is a wait like any other.
  fake::hangUpAt(fake::nowMs() + 400);
  EXPECT_EQ(exitCodeOf([&] { (void)door.openShared("LIST.TXT", qrib::Lock::shared, 30s); }), 0);
  // Still measured from the first start: up to 3300 ms for the first open and 400 to the hang-up
  // make 3700. Waiting out the second bound would add 30 seconds.
  EXPECT_LT(fake::nowMs() - start, 4000);
}

TEST_F(KitDoor, TheCallerAndTheTitleAreTheDriversOwn) {
  qrib::Door door = qrib::kit::Attach::door({.name = "kit", .title = "The Kit Wall"});
  EXPECT_EQ(door.caller().name, "Ann Smith");
  EXPECT_TRUE(door.caller().remote);
  // Changes the driver's record after the door value was made. A copy taken at the start would
  // still give the old level.
  testing_door::arrangeCaller([](door::CallerRecord& caller) { caller.securityLevel = 20; });  // the sysop raised it meanwhile
  EXPECT_EQ(door.caller().securityLevel, 20);
  door::drawStatusLine(true);
  EXPECT_NE(testing_door::screenRow(24).find("The Kit Wall"), std::string::npos) << testing_door::screenRow(24);
}

TEST_F(KitDoor, Utf8TextReachesTheCallerAsCodePage437) {
  qrib::Door door = qrib::kit::Attach::door({.name = "kit"});
  // Throws away what was sent up to now, so the comparison below sees the two writes alone.
  fake::takeLineSent();
  door.writeLine("═ café");
  // These bytes go out unconverted and without a line end. Taken as UTF-8, a lone CD hex would be
  // a cut-off sequence and become "?".
  door.writeCp437("\xCD");
  EXPECT_EQ(fake::takeLineSent(), "\xCD caf\x82\r\n\xCD");
}

}  // namespace
