// Several door processes saving to one board at once. Each child process is
// a door of its own (fork): it lists the board and saves an entry, over and
// over, through the same code a visit uses. The board must stay whole
// six-line entries, and no entry may go missing but those a trimming visit
// listed.
#include "board_fixture.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

namespace {

using namespace testing_board;

constexpr int doorCount = 8;
constexpr int visitsPerDoor = 40;
// How long the reader's lock is tried at a time while the doors save.
constexpr int lockTriesMs = 100;

struct SaveTag {
  int door;
  int visit;
  bool trim;
};

std::string entryOf(const SaveTag& tag) {
  const std::string name = "door " + std::to_string(tag.door) + " visit " + std::to_string(tag.visit);
  return entryBytes({name + " line 1", name + " line 2", name + " line 3", name + " line 4", name + " line 5"},
                    name + (tag.trim ? " trims" : " keeps"));
}

// When each save began (before the lock) and ended (after it), in a page the
// children share with the test.
struct SaveTimes {
  std::int64_t startNs[doorCount][visitsPerDoor];
  std::int64_t endNs[doorCount][visitsPerDoor];
  bool trimmed[doorCount][visitsPerDoor];
  // The entry was shown by a visit that then trimmed (the seeds' door is
  // the last row).
  bool listedByTrim[doorCount + 1][visitsPerDoor];
  // Doors that have made their first listing: all list before any saves.
  std::atomic<int> firstListings;
};

std::int64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The board cut into entries, each the tag of the save that wrote it; nullopt
// when the board is not whole six-line entries that some save wrote.
std::optional<std::vector<SaveTag>> parseBoard(const std::string& bytes, const std::map<std::string, SaveTag>& known,
                                               std::string& why) {
  std::vector<SaveTag> tags;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    for (int line = 0; line < 6 && end != std::string::npos; ++line) {
      end = bytes.find("\r\n", end);
      if (end != std::string::npos) end += 2;
    }
    if (end == std::string::npos) {
      why = "a torn entry at byte " + std::to_string(at);
      return std::nullopt;
    }
    const auto found = known.find(bytes.substr(at, end - at));
    if (found == known.end()) {
      why = "an entry no save wrote at byte " + std::to_string(at) + ": " + bytes.substr(at, end - at);
      return std::nullopt;
    }
    tags.push_back(found->second);
    at = end;
  }
  return tags;
}

std::string readUnderSharedLock() {
  int fd = -1;
  bool busy = false;
  // As long as the doors' saves keep it out, as a blocking lock would wait.
  int error = 0;
  do error = platform::openLockedWithin("Qrib.dat", false, lockTriesMs, fd, busy);
  while (error == 0 && busy);
  if (error != 0) return {};
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

class ConcurrentDoors : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    void* page = mmap(nullptr, sizeof(SaveTimes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    times = static_cast<SaveTimes*>(page);
    for (int d = 0; d < doorCount; ++d)
      for (int v = 0; v < visitsPerDoor; ++v) {
        known[entryOf({d, v, false})] = {d, v, false};
        known[entryOf({d, v, true})] = {d, v, true};
      }
  }
  void TearDown() override {
    munmap(times, sizeof(SaveTimes));
    BoardTest::TearDown();
  }

  // One door process: list, then save and trim through the visit's own save
  // path, trimming as a visit does: when it listed three.
  [[noreturn]] void doorProcess(int door, bool withTrims) {
    int code = 0;
    try {
      testing_door::resetDoor();
      testing_door::makeRemote(2400, false);
      door::noteDoorStartTime();
      for (int visit = 0; visit < visitsPerDoor; ++visit) {
        graffiti::listBoard(testing_board::visit());
        const std::string listed = platform::fake::takeLineSent();
        if (!withTrims && testing_board::visit().entriesShown < 4) code = 90;
        const bool trim = withTrims && testing_board::visit().entriesShown == 3;
        if (trim) markListed(listed);
        if (visit == 0) {
          ++times->firstListings;
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (times->firstListings < doorCount && std::chrono::steady_clock::now() < giveUp) usleep(1000);
        }
        const std::string name = "door " + std::to_string(door) + " visit " + std::to_string(visit);
        for (int line = 0; line < 5; ++line) testing_board::visit().newEntry.lines[static_cast<std::size_t>(line)] =
            name + " line " + std::to_string(line + 1);
        testing_door::arrangeCaller([&](door::CallerRecord& caller) {
          caller.userName = name + (trim ? " trims" : " keeps");
        });
        times->startNs[door][visit] = nowNs();
        if (!graffiti::saveEntry(testing_board::visit())) code = 91;
        if (trim) graffiti::trimBoard(testing_board::visit());
        times->endNs[door][visit] = nowNs();
        times->trimmed[door][visit] = trim;
      }
    } catch (const platform::fake::ProgramExit& exit) {
      code = exit.code;
    } catch (...) {
      code = 99;
    }
    _exit(code);
  }

  // Notes every entry a trimming visit was shown, by its author line.
  void markListed(const std::string& shown) {
    for (std::size_t at = shown.find("door "); at != std::string::npos; at = shown.find("door ", at + 1)) {
      int d = -1, v = -1;
      char kind[6] = {};
      if (std::sscanf(shown.c_str() + at, "door %d visit %d %5[a-z]\r\n", &d, &v, kind) == 3 &&
          (std::string(kind) == "keeps" || std::string(kind) == "trims") && d >= 0 && d <= doorCount && v >= 0 &&
          v < visitsPerDoor)
        times->listedByTrim[d][v] = true;
    }
  }

  // Starts the doors, checks the board under the shared lock while they run,
  // and waits for them; gives how many snapshots were checked.
  int runDoors(bool withTrims) {
    std::vector<pid_t> children;
    for (int d = 0; d < doorCount; ++d) {
      const pid_t child = fork();
      if (child == 0) doorProcess(d, withTrims);
      children.push_back(child);
    }
    int snapshots = 0;
    std::size_t running = children.size();
    while (running > 0) {
      std::string why;
      const std::string bytes = readUnderSharedLock();
      const auto tags = parseBoard(bytes, known, why);
      EXPECT_TRUE(tags.has_value()) << "while the doors ran: " << why;
      ++snapshots;
      for (pid_t& child : children) {
        int status = 0;
        if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a door ended with status " << status;
          child = 0;
          --running;
        }
      }
    }
    return snapshots;
  }

  std::vector<SaveTag> finalBoard() {
    std::string why;
    const auto tags = parseBoard(board(), known, why);
    EXPECT_TRUE(tags.has_value()) << why;
    return tags.value_or(std::vector<SaveTag>{});
  }

  std::int64_t start(const SaveTag& t) const { return times->startNs[t.door][t.visit]; }
  std::int64_t end(const SaveTag& t) const { return times->endNs[t.door][t.visit]; }

  SaveTimes* times = nullptr;
  std::map<std::string, SaveTag> known;
};

TEST_F(ConcurrentDoors, OnABoardOfFourOrMoreEveryEntryIsKeptWhole) {
  // Entries of a door that does not run.
  std::string seeds;
  for (int visit = 0; visit < 4; ++visit) {
    seeds += entryOf({doorCount, visit, false});
    known[entryOf({doorCount, visit, false})] = {doorCount, visit, false};
  }
  setBoard(seeds);
  const auto began = std::chrono::steady_clock::now();
  const int snapshots = runDoors(false);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  std::cout << "[ measured ] " << doorCount * visitsPerDoor << " saves by " << doorCount << " doors in "
            << took.count() << " ms, " << snapshots << " snapshots checked\n";

  const std::vector<SaveTag> tags = finalBoard();
  ASSERT_EQ(tags.size(), std::size_t{4 + doorCount * visitsPerDoor});
  EXPECT_EQ(board().substr(0, seeds.size()), seeds);
  // Every save is there once, and each door's in the order it made them.
  int next[doorCount] = {};
  for (std::size_t i = 4; i < tags.size(); ++i) {
    EXPECT_FALSE(tags[i].trim);
    EXPECT_EQ(tags[i].visit, next[tags[i].door]++) << "door " << tags[i].door;
  }
  for (int d = 0; d < doorCount; ++d) EXPECT_EQ(next[d], visitsPerDoor);
}

// Every door starts on a board of three: their first visits all trim at once,
// and later ones whenever a door lists three again.
TEST_F(ConcurrentDoors, WithTrimsOnlyWhatTrimmingVisitsListedIsGone) {
  std::string seeds;
  for (int visit = 0; visit < 3; ++visit) {
    seeds += entryOf({doorCount, visit, false});
    known[entryOf({doorCount, visit, false})] = {doorCount, visit, false};
  }
  setBoard(seeds);
  const auto began = std::chrono::steady_clock::now();
  const int snapshots = runDoors(true);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);

  const std::vector<SaveTag> tags = finalBoard();
  int trims = 0;
  for (int d = 0; d < doorCount; ++d)
    for (int v = 0; v < visitsPerDoor; ++v) trims += times->trimmed[d][v] ? 1 : 0;
  std::cout << "[ measured ] " << doorCount * visitsPerDoor << " saves (" << trims << " with a trim) by "
            << doorCount << " doors in " << took.count() << " ms, " << snapshots << " snapshots checked, "
            << tags.size() << " entries at the end\n";
  EXPECT_GE(trims, doorCount);

  std::map<std::pair<int, int>, std::size_t> position;
  for (std::size_t i = 0; i < tags.size(); ++i)
    EXPECT_TRUE(position.emplace(std::make_pair(tags[i].door, tags[i].visit), i).second) << "an entry twice";
  // An entry is gone exactly when a visit that trimmed had listed it: a trim
  // never takes an entry saved after its listing, and what one trimming
  // visit listed is gone even where another visit's trim removed it first.
  for (int d = 0; d <= doorCount; ++d)
    for (int v = 0; v < (d == doorCount ? 3 : visitsPerDoor); ++v) {
      const bool onBoard = position.count({d, v}) != 0;
      EXPECT_EQ(onBoard, !times->listedByTrim[d][v]) << "door " << d << " visit " << v
                                                     << (onBoard ? " listed by a trim but kept" : " lost");
    }
  // Entries stand in the order their saves were made.
  for (std::size_t i = 0; i < tags.size(); ++i)
    for (std::size_t j = 0; j < tags.size(); ++j) {
      if (tags[i].door < doorCount && tags[j].door < doorCount && end(tags[i]) < start(tags[j])) {
        EXPECT_LT(i, j) << "entries out of the order of their saves";
      }
    }
}

// True once the process has the file open (it tries the lock in steps,
// holding the file open while it tries).
bool hasOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code ignored;
    if (fs::read_symlink(fd.path(), ignored) == file) return true;
  }
  return false;
}

// A door that waited for the lock while another replaced the board (a trim)
// must append to the new board, not to the old file that no name leads to.
TEST_F(BoardTest, DoorWaitingWhileTheBoardIsReplacedAppendsToTheNewBoard) {
  setBoard(numberedBoard(1, 4));
  int held = -1;
  bool busy = false;
  ASSERT_EQ(platform::openLockedWithin("Qrib.dat", true, 0, held, busy), 0);
  ASSERT_FALSE(busy);
  const pid_t waiter = fork();
  if (waiter == 0) {
    close(held);  // the copy fork gave it would keep the lock alive
    _exit(exitCodeOf([] { graffiti::appendEntry(testing_board::visit(), {{"late"}, "Waiter"}); }) == -1 ? 0 : 1);
  }
  const fs::path boardPath = fs::canonical(dir / "Qrib.dat");
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The waiter opens the board anew for each try, so it is seen once open.
  bool seen = false;
  while (!(seen = hasOpen(waiter, boardPath)) && std::chrono::steady_clock::now() < giveUp) usleep(1000);
  ASSERT_TRUE(seen);
  ASSERT_EQ(platform::replaceFile("Qrib.dat", numberedEntry(4)), 0);
  platform::closeFile(held);
  int status = 0;
  waitpid(waiter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(board(), numberedEntry(4) + entryBytes({"late"}, "Waiter"));
}

}  // namespace
