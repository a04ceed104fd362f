// The random-kill campaign, run on demand (scripts/kill-test.sh): several
// doors (the real qrib binary, each over a pseudo-terminal of its own) save
// to one board at once and each is killed with SIGKILL at a random moment of
// its save, or of its save and trim. After every trial the board must be
// whole entries, each written by the visit that typed it and there once; an
// entry whose caller was told it was saved must be there; a trim takes all
// of the three entries listed or none. New files that killed trims left
// behind must be removed by the next trim.
//
//   bench_kill_campaign [--trials N] [--nodes N] [--batch N] [--max-delay MS] [--seed N] [--door PATH]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int stepMs = 20000;
const std::string probe = "\x1b[6n";
const std::string addPrompt = "Do you wish to add to the Qrib? ";
const std::string quip = "Fresh paint!";

struct Options {
  int trials = 300;  // of each kind
  int nodes = 3;     // doors at once on one board
  int batch = 20;    // trials run at once
  int maxDelayMs = 12;  // a save and a trim take a few milliseconds here
  unsigned seed = 1;
  std::string door;
};

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeWhole(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string entryText(const std::string& tag) {
  std::string text;
  for (int line = 1; line <= 5; ++line) text += tag + " line " + std::to_string(line) + "\r\n";
  return text + "Kill Tester\r\n";
}

std::string seedEntry(int n) { return entryText("seed " + std::to_string(n)); }

struct Door {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;  // kept open until the door ends: a line no one has open reads as hung up
  std::string out;
  std::string tag;   // the entry it types
  bool quipSeen = false;
  bool killed = false;
  int status = 0;
};

// The door on a pseudo-terminal in dir, headless, as a BBS node starts it.
Door startDoor(const Options& options, const fs::path& dir, const std::string& tag) {
  Door door;
  door.tag = tag;
  int& slave = door.slave;
  char name[256];
  if (openpty(&door.master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  termios modes{};
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  door.pid = fork();
  if (door.pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    const int err = open("stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    setenv("DOOR_COM1", name, 1);
    execl(options.door.c_str(), options.door.c_str(), "door.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(door.master, F_SETFL, fcntl(door.master, F_GETFL) | O_NONBLOCK);
  return door;
}

// Reads what the door sent within timeoutMs; false at the line's end.
bool pump(Door& door, int timeoutMs) {
  pollfd p{door.master, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return true;
  char buffer[65536];
  const ssize_t n = read(door.master, buffer, sizeof buffer);
  if (n <= 0) return false;
  door.out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool waitFor(Door& door, const std::string& text, std::size_t& from) {
  const auto giveUp = Clock::now() + std::chrono::milliseconds(stepMs);
  for (;;) {
    const std::size_t at = door.out.find(text, from);
    if (at != std::string::npos) {
      from = at + text.size();
      return true;
    }
    if (Clock::now() > giveUp || !pump(door, 50)) return false;
  }
}

void send(Door& door, const std::string& bytes) {
  [[maybe_unused]] const ssize_t n = write(door.master, bytes.data(), bytes.size());
}

// Drains what the door wrote before it died, then reaps it.
void finish(Door& door) {
  int status = 0;
  waitpid(door.pid, &status, 0);
  door.status = status;
  while (pump(door, 0) && door.out.size() < (1u << 24)) {
    pollfd p{door.master, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
  close(door.master);
  close(door.slave);
  door.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  door.quipSeen = door.out.find(quip) != std::string::npos;
}

struct Trial {
  fs::path dir;
  bool trims = false;
  std::vector<Door> doors;
};

struct Figures {
  int trials = 0;
  int doors = 0;
  int killed = 0;
  int toldSaved = 0;          // killed after its caller was told the entry was up
  int savedNotTold = 0;       // on the board, killed before the quip
  int lostAfterQuip = 0;      // fault: told saved, yet missing
  int tornBoards = 0;         // fault
  int unknownOrTwice = 0;     // fault
  int partialTrims = 0;       // fault: some of the three listed entries gone, not all
  int seedsMissing = 0;       // fault (saves without trims): a seed entry gone
  int boardsTrimmed = 0;
  int strayFiles = 0;         // new files left by killed trims
  int strayFilesRemoved = 0;  // of those, removed by the next trim
  int scriptFailures = 0;
};

void prepare(const fs::path& dir, bool trims) {
  fs::create_directories(dir);
  writeWhole(dir / "door.cfg", "GAP\r\n" + dir.string() + "\r\n\r\n\r\n0\r\n");
  std::string doorSys;
  for (int line = 1; line <= 38; ++line) {
    const char* text = "0";
    if (line == 1) text = "COM1:";
    if (line == 2) text = "38400";
    if (line == 10) text = "Kill Tester";
    if (line == 15) text = "10";
    if (line == 19) text = "30";
    if (line == 20) text = "NG";
    doorSys.append(text).append("\r\n");
  }
  writeWhole(dir / "DOOR.SYS", doorSys);
  std::string board;
  for (int n = 1; n <= (trims ? 3 : 4); ++n) board += seedEntry(n);
  writeWhole(dir / "Qrib.dat", board);
}

// Runs the doors of the trials to their save prompts, answers all of them at
// once and kills each at a random moment of what follows.
void runBatch(const Options& options, std::vector<Trial>& trials, std::mt19937& random, Figures& figures) {
  std::vector<std::pair<Door*, std::size_t>> all;
  for (Trial& trial : trials)
    for (int node = 0; node < options.nodes; ++node)
      trial.doors.push_back(startDoor(options, trial.dir,
                                      trial.dir.filename().string() + " node " + std::to_string(node)));
  for (Trial& trial : trials)
    for (Door& door : trial.doors) all.emplace_back(&door, 0);
  const auto step = [&](const std::string& wait, const std::string& answer) {
    for (auto& [door, from] : all) {
      if (from == std::string::npos) continue;
      if (!waitFor(*door, wait, from)) {
        std::fprintf(stderr, "%s: no %s\n", door->tag.c_str(), wait.c_str() + (wait[0] == '\x1b'));
        ++figures.scriptFailures;
        from = std::string::npos;
        continue;
      }
      send(*door, answer);
    }
  };
  step(probe, "\x1b[1;1R");
  step(addPrompt, "y");
  for (auto& [door, from] : all) {
    if (from == std::string::npos) continue;
    std::string lines;
    for (int line = 1; line <= 5; ++line) lines += door->tag + " line " + std::to_string(line) + "\r";
    if (!waitFor(*door, "Make your mark!", from)) {
      ++figures.scriptFailures;
      from = std::string::npos;
      continue;
    }
    send(*door, lines);
  }
  for (auto& [door, from] : all)
    if (from != std::string::npos && !waitFor(*door, "/n)", from)) {
      ++figures.scriptFailures;
      from = std::string::npos;
    }
  // Every door saves now; each is killed a random time after.
  std::uniform_int_distribution<int> delay(0, options.maxDelayMs * 1000);
  std::multimap<int, Door*> kills;
  for (auto& [door, from] : all) kills.emplace(delay(random), door);
  const auto start = Clock::now();
  for (auto& [door, from] : all) send(*door, "\r");
  for (const auto& [us, door] : kills) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(us));
    kill(door->pid, SIGKILL);
  }
  for (auto& [door, from] : all) finish(*door);
}

// The board of a trial against what its doors did.
void checkTrial(const Options& options, Trial& trial, Figures& figures) {
  ++figures.trials;
  const std::string bytes = readWhole(trial.dir / "Qrib.dat");
  std::vector<std::string> entries;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at;
    for (int line = 0; line < 6 && end != std::string::npos; ++line) {
      end = bytes.find("\r\n", end);
      if (end != std::string::npos) end += 2;
    }
    if (end == std::string::npos) {
      ++figures.tornBoards;
      std::printf("torn board in %s\n", trial.dir.c_str());
      return;
    }
    entries.push_back(bytes.substr(at, end - at));
    at = end;
  }
  std::set<std::string> known, seen;
  const int seeds = trial.trims ? 3 : 4;
  for (int n = 1; n <= seeds; ++n) known.insert(seedEntry(n));
  for (const Door& door : trial.doors) known.insert(entryText(door.tag));
  for (const std::string& entry : entries)
    if (known.count(entry) == 0 || !seen.insert(entry).second) {
      ++figures.unknownOrTwice;
      std::printf("an unknown entry or one twice in %s\n", trial.dir.c_str());
    }
  int seedsThere = 0;
  for (int n = 1; n <= seeds; ++n) seedsThere += seen.count(seedEntry(n)) != 0 ? 1 : 0;
  if (trial.trims) {
    if (seedsThere != 0 && seedsThere != seeds) ++figures.partialTrims;
    if (seedsThere == 0) ++figures.boardsTrimmed;
  } else if (seedsThere != seeds) {
    ++figures.seedsMissing;
  }
  for (const Door& door : trial.doors) {
    ++figures.doors;
    figures.killed += door.killed ? 1 : 0;
    const bool there = seen.count(entryText(door.tag)) != 0;
    if (door.quipSeen) {
      ++figures.toldSaved;
      if (!there) {
        ++figures.lostAfterQuip;
        std::printf("lost: %s was told saved, in %s\n", door.tag.c_str(), trial.dir.c_str());
      }
    } else if (there) {
      ++figures.savedNotTold;
    }
  }
  (void)options;
}

int strayFilesIn(const fs::path& dir) {
  int count = 0;
  for (const auto& file : fs::directory_iterator(dir))
    if (file.path().filename().string().rfind("Qrib.dat.tmp.", 0) == 0) ++count;
  return count;
}

// For the trials whose killed trims left new files: one whole visit that
// trims, which must remove them.
void sweepStrayFiles(const Options& options, std::vector<Trial>& trials, Figures& figures) {
  std::vector<Trial*> dirty;
  for (Trial& trial : trials)
    if (strayFilesIn(trial.dir) > 0) dirty.push_back(&trial);
  if (dirty.empty()) return;
  std::vector<std::pair<Door, std::size_t>> sweepers;
  for (Trial* trial : dirty) {
    figures.strayFiles += strayFilesIn(trial->dir);
    std::string board;
    for (int n = 1; n <= 3; ++n) board += seedEntry(n);
    writeWhole(trial->dir / "Qrib.dat", board);
    sweepers.emplace_back(startDoor(options, trial->dir, "sweeper"), 0);
  }
  const auto step = [&](const std::string& wait, const std::string& answer) {
    for (auto& [door, from] : sweepers)
      if (from != std::string::npos) {
        if (waitFor(door, wait, from))
          send(door, answer);
        else
          from = std::string::npos, ++figures.scriptFailures;
      }
  };
  step(probe, "\x1b[1;1R");
  step(addPrompt, "y");
  step("Make your mark!", "a\rb\rc\rd\re\r");
  step("/n)", "\r");
  step("The Qrib 5.3", "");
  for (std::size_t i = 0; i < sweepers.size(); ++i) {
    Door& door = sweepers[i].first;
    kill(door.pid, SIGKILL);  // past its closing banner: the trim is done
    finish(door);
    figures.strayFilesRemoved += strayFilesIn(dirty[i]->dir) == 0 ? 1 : 0;
  }
  // Counted per file: a directory swept clean removed all of its files.
  int left = 0;
  for (Trial* trial : dirty) left += strayFilesIn(trial->dir);
  figures.strayFilesRemoved = figures.strayFiles - left;
}

void runKind(const Options& options, const fs::path& root, bool trims, std::mt19937& random) {
  Figures figures;
  for (int done = 0; done < options.trials;) {
    std::vector<Trial> trials;
    for (int i = 0; i < options.batch && done < options.trials; ++i, ++done) {
      Trial trial;
      trial.trims = trims;
      trial.dir = root / ((trims ? "trim-" : "save-") + std::to_string(done));
      prepare(trial.dir, trims);
      trials.push_back(std::move(trial));
    }
    runBatch(options, trials, random, figures);
    for (Trial& trial : trials) checkTrial(options, trial, figures);
    sweepStrayFiles(options, trials, figures);
    for (Trial& trial : trials) fs::remove_all(trial.dir);
  }
  const int faults = figures.lostAfterQuip + figures.tornBoards + figures.unknownOrTwice + figures.partialTrims +
                     figures.seedsMissing + (figures.strayFiles - figures.strayFilesRemoved);
  std::printf("%s: %d trials, %d doors at once, %d doors killed (SIGKILL 0-%d ms after the save answer)\n",
              trims ? "save and trim" : "save", figures.trials, options.nodes, figures.killed, options.maxDelayMs);
  std::printf("  told saved before the kill %d, all on the board: %s (lost %d); saved but killed before the quip %d\n",
              figures.toldSaved, figures.lostAfterQuip == 0 ? "yes" : "NO", figures.lostAfterQuip,
              figures.savedNotTold);
  std::printf("  torn boards %d, unknown or doubled entries %d", figures.tornBoards, figures.unknownOrTwice);
  if (trims)
    std::printf(", boards trimmed %d, trims that took part of the three %d", figures.boardsTrimmed,
                figures.partialTrims);
  else
    std::printf(", boards missing an older entry %d", figures.seedsMissing);
  std::printf("\n  new files left by killed trims %d, removed by the next trim %d; script failures %d\n",
              figures.strayFiles, figures.strayFilesRemoved, figures.scriptFailures);
  std::printf("  %s\n", faults == 0 ? "no faults" : "FAULTS");
  std::fflush(stdout);
  if (faults != 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::error_code error;
  options.door = (fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "app" / "qrib").string();
  constexpr const char* usage =
      "usage: bench_kill_campaign [--trials N] [--nodes N] [--batch N] [--max-delay MS] [--seed N] [--door PATH]\n";
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "%s needs a value\n%s", name.c_str(), usage);
      return 2;
    }
    const std::string value = argv[i + 1];
    if (name == "--trials") options.trials = std::atoi(value.c_str());
    else if (name == "--nodes") options.nodes = std::atoi(value.c_str());
    else if (name == "--batch") options.batch = std::atoi(value.c_str());
    else if (name == "--max-delay") options.maxDelayMs = std::atoi(value.c_str());
    else if (name == "--seed") options.seed = static_cast<unsigned>(std::atoi(value.c_str()));
    else if (name == "--door") options.door = value;
    else {
      std::fprintf(stderr, "unknown option %s\n%s", name.c_str(), usage);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/qrib-kill-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  std::mt19937 random(options.seed);
  runKind(options, root, false, random);
  runKind(options, root, true, random);
  fs::remove_all(root);
  return 0;
}
