// The load run: a pool of door processes on one shared node directory, each
// visit scripted as a caller would type it, every pseudo-terminal and every
// door's exit multiplexed in one poll() loop.
#include "bench/load_visits.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

extern char** environ;

namespace qrib_load {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the door says at each step of a visit, as the caller reads it once
// colour sequences are taken out.
constexpr std::string_view addPrompt = "Do you wish to add to the Qrib? ";
constexpr std::string_view markLineEnd = "Make your mark!";
constexpr std::string_view saveQuestion = "Do you wish to save this (Y/n)";
constexpr std::string_view closingQuip = "Fresh paint! Your mark is up on the wall of the Qrib.";
constexpr std::string_view closingName = "The Qrib 5.3";
// A terminal's cursor report: the answer to the door's ANSI probe.
constexpr std::string_view probeAnswer = "\x1b[1;1R";

constexpr std::size_t textLines = 5;
constexpr std::size_t boardLinesPerEntry = textLines + 1;            // and the author
constexpr std::size_t listedLinesPerEntry = boardLinesPerEntry + 1;  // and the separator
constexpr std::size_t storedLineLength = 79;
constexpr std::size_t separatorLength = 78;
constexpr char separatorChar = '\xC4';
// Typed lines run up to this long, past what is stored, so the cut is used.
constexpr std::size_t longestTypedLine = 86;
// A line with no end (a title screen's art) is cut here; no prompt or entry
// line comes near it.
constexpr std::size_t partialLineLimit = 4096;
constexpr std::size_t csiLimit = 32;
// Problems of each kind kept word for word; the rest are counted.
constexpr std::size_t examplesPerKind = 3;
constexpr std::size_t stderrExcerpt = 600;
constexpr std::uint64_t never = UINT64_MAX;
constexpr std::size_t readChunk = 65536;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Text from a door or a board quoted in a report: printable ASCII as it is,
// every other byte (CP437, controls, torn sequences) as \xNN, so the report
// is plain text whatever the door sent.
std::string printable(std::string_view text, std::size_t limit = 120) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 32 && byte < 127 && byte != '\\') {
      shown += text[i];
    } else {
      ((shown += "\\x") += digits[byte >> 4]) += digits[byte & 15];
    }
  }
  if (text.size() > limit) shown += "...";
  return shown + "\"";
}

std::string readWhole(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(errnoText("open " + path.string()));
  std::string bytes;
  char buffer[readChunk];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string message = errnoText("read " + path.string());
      close(fd);
      throw std::runtime_error(message);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

void writeWhole(const fs::path& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(errnoText("create " + path.string()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string message = errnoText("write " + path.string());
      close(fd);
      throw std::runtime_error(message);
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// Splits a board file into entries of six lines, each line ended by CR LF.
// False, with the reason, when any byte does not fit that shape.
bool splitBoard(const std::string& bytes, std::vector<std::string>& entries, std::string& why) {
  entries.clear();
  std::string entry;
  std::size_t linesInEntry = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      why = "it ends with " + std::to_string(bytes.size() - at) + " bytes that are no whole line";
      return false;
    }
    const std::string_view line(bytes.data() + at, end - at);
    for (const char c : line)
      if (c == '\r' || c == '\n' || c == '\x1a') {
        why = "a line at byte " + std::to_string(at) + " holds a line end or byte 26";
        return false;
      }
    if (linesInEntry > 0) entry += '\n';
    entry += line;
    at = end + 2;
    if (++linesInEntry == boardLinesPerEntry) {
      entries.push_back(std::move(entry));
      entry.clear();
      linesInEntry = 0;
    }
  }
  if (linesInEntry != 0) {
    why = "its last entry has " + std::to_string(linesInEntry) + " lines";
    return false;
  }
  return true;
}

// Faults found, by kind: each kind counted, its first few kept word for word.
class Problems {
 public:
  void add(std::string_view kind, std::string text) {
    ++count_;
    auto found = std::find_if(kinds_.begin(), kinds_.end(), [&](const auto& k) { return k.first == kind; });
    if (found == kinds_.end()) found = kinds_.insert(kinds_.end(), {std::string(kind), 0});
    if (++found->second <= static_cast<int>(examplesPerKind)) kept_.push_back(std::move(text));
  }
  int count() const { return count_; }
  const std::vector<std::string>& kept() const { return kept_; }
  std::vector<std::string> kinds() const {
    std::vector<std::string> lines;
    for (const auto& [kind, count] : kinds_) lines.push_back(std::to_string(count) + " x " + kind);
    return lines;
  }

 private:
  int count_ = 0;
  std::vector<std::pair<std::string, int>> kinds_;
  std::vector<std::string> kept_;
};

// Every entry that may be on the board: those there before the run and
// each one a visit typed, with what is known of when it was saved. Events
// are numbered in the order this one thread saw them: a save asked for
// after another's save was reported done surely came after it.
struct Entry {
  int visit = 0;            // 0: on the board before the run
  bool declined = false;    // typed, then not saved: it must never show
  bool trims = false;       // its visit listed exactly three entries, so its save trimmed the board
  std::uint64_t asked = 0;  // when the save answer went out: no save before it
  std::uint64_t done = 0;   // when the door's quip came back: saved by then (never: not known)
  std::vector<int> listed;  // of a trimming visit: the entries it listed, which its trim removes
  std::uint64_t trimmed = UINT64_MAX;  // of a trimming visit: when its banner came, the trim done by then
};

class Ledger {
 public:
  int add(std::string text, const Entry& entry) {
    const int index = static_cast<int>(entries_.size());
    if (!byText_.emplace(std::move(text), index).second) throw std::runtime_error("two entries with the same text");
    entries_.push_back(entry);
    marks_.push_back(0);
    if (entry.trims && !entry.declined) trimmers_.push_back(index);
    return index;
  }
  int find(const std::string& text) const {
    const auto found = byText_.find(text);
    return found == byText_.end() ? -1 : found->second;
  }
  void markDone(int index, std::uint64_t event) { entries_[static_cast<std::size_t>(index)].done = event; }
  void markTrimmed(int index, std::uint64_t event) { entries_[static_cast<std::size_t>(index)].trimmed = event; }
  bool trims(int index) const { return at(index).trims; }

  std::string name(int index) const {
    const Entry& entry = at(index);
    if (entry.visit == 0) return "entry " + std::to_string(index + 1) + " of the board before the run";
    return "visit " + std::to_string(entry.visit) + "'s entry";
  }

  // A board (its entries, oldest first) that was read after event
  // `before` and before event `readBy`, against the rules of the board: an append puts the entry last;
  // a trim removes the entries its visit listed, and nothing else changes it.
  // So an entry is gone only when a trimming visit listed it, and gone for
  // sure once such a visit's trim is done (it, or another node's trim of the
  // same entries first, removed it).
  void check(const std::vector<int>& board, std::uint64_t before, std::uint64_t readBy, const std::string& what,
             Problems& problems) {
    const auto report = [&](std::string_view kind, const std::string& text) { problems.add(kind, what + ": " + text); };
    ++generation_;
    for (std::size_t i = 0; i < board.size(); ++i) {
      const int id = board[i];
      const Entry& entry = at(id);
      if (marks_[static_cast<std::size_t>(id)] == generation_)
        report("an entry twice on a board", name(id) + " is on it twice");
      marks_[static_cast<std::size_t>(id)] = generation_;
      if (entry.declined)
        report("an entry not saved on a board", name(id) + " is on it, though its visit answered no to saving it");
    }
    // Which trimming visits listed each entry, whether their trims might
    // have run before the board was read, and whether they surely had.
    std::vector<int> mayBeGone(entries_.size(), 0), surelyGone(entries_.size(), -1);
    for (const int trimmer : trimmers_) {
      const Entry& trim = at(trimmer);
      if (trim.asked > readBy) continue;
      for (const int id : trim.listed) {
        mayBeGone[static_cast<std::size_t>(id)] = 1;
        if (trim.trimmed < before) surelyGone[static_cast<std::size_t>(id)] = trimmer;
      }
    }
    for (std::size_t id = 0; id < entries_.size(); ++id) {
      const Entry& entry = entries_[id];
      const bool onBoard = marks_[id] == generation_;
      if (onBoard && surelyGone[id] >= 0)
        report("an entry outlived a trim", name(static_cast<int>(id)) + " is still there, though visit " +
                                               std::to_string(at(surelyGone[id]).visit) +
                                               " listed it and its trim was done before the board was read");
      if (!onBoard && !entry.declined && entry.done < before && mayBeGone[id] == 0)
        report("a saved entry missing", name(static_cast<int>(id)) +
                                            " is missing: it was saved before the board was read, and no trimming "
                                            "visit listed it");
    }

    // Oldest first: no entry may follow one whose save was asked for only
    // after its own save was done.
    std::uint64_t latestAsked = 0;
    int latestAskedBy = -1;
    for (const int id : board) {
      const Entry& entry = at(id);
      if (latestAskedBy >= 0 && entry.done < latestAsked)
        report("entries out of order",
               name(id) + " comes after " + name(latestAskedBy) + ", though it was saved before that one was typed");
      if (entry.asked > latestAsked) {
        latestAsked = entry.asked;
        latestAskedBy = id;
      }
    }
  }

 private:
  const Entry& at(int index) const { return entries_[static_cast<std::size_t>(index)]; }

  std::vector<Entry> entries_;
  std::unordered_map<std::string, int> byText_;
  std::vector<int> trimmers_;
  std::vector<std::uint64_t> marks_;  // == generation_: on the board being checked
  std::uint64_t generation_ = 0;
};

// One visit as its caller will play it, the same for a visit number and
// seed whatever the order the visits run in.
struct Script {
  std::string name;  // the caller, the entry's author
  bool addEntry = true;
  bool save = true;
  bool enterForYes = false;                   // Enter (the prompt's default) rather than Y
  std::array<std::string, textLines> keys;    // what is typed for each line, Enter included
  std::array<std::string, textLines> stored;  // what the board must then hold
  std::string boardText() const {
    std::string text;
    for (const std::string& line : stored) (text += line) += '\n';
    return text + name.substr(0, storedLineLength);
  }
};

Script scriptFor(int visit, const LoadOptions& options) {
  std::seed_seq seeds{static_cast<std::uint32_t>(options.seed), static_cast<std::uint32_t>(options.seed >> 32),
                      static_cast<std::uint32_t>(visit)};
  std::mt19937_64 rng(seeds);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  static constexpr std::array<std::string_view, 16> words = {"paint", "wall", "spray", "Kilroy", "was",   "here",
                                                             "node",  "ANSI", "tag",   "neon",   "brick", "drip",
                                                             "#42",   "2400", "baud",  "ok!"};
  Script script;
  script.name = "Caller " + std::to_string(visit);
  script.addEntry = chance(rng) < options.yesRatio;
  script.save = chance(rng) < options.saveRatio;
  script.enterForYes = chance(rng) < 0.5;
  for (std::size_t k = 0; k < textLines; ++k) {
    // The visit's number makes every line, and so every entry, unique.
    std::string text = "visit " + std::to_string(visit) + " line " + std::to_string(k + 1);
    const std::size_t base = text.size();
    std::uniform_int_distribution<std::size_t> length(base, longestTypedLine);
    const std::size_t target = length(rng);
    while (text.size() < target) (text += ' ') += words[rng() % words.size()];
    if (text.size() > target) text.resize(target);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Now and then a slip, taken back with Backspace.
    std::string keys = text;
    if (chance(rng) < 0.25) keys.insert(base, "x\b");
    script.keys[k] = keys + "\r";
    script.stored[k] = text.substr(0, storedLineLength);
  }
  return script;
}

enum class Step { probe, listing, mark, entrySeparator, echo, savePrompt, quip, banner, end };

const char* stepName(Step step) {
  switch (step) {
    case Step::probe:
      return "waiting for the ANSI probe";
    case Step::listing:
      return "waiting for the add prompt";
    case Step::mark:
      return "waiting for the entry dialogue";
    case Step::entrySeparator:
      return "waiting for the entry's first line";
    case Step::echo:
      return "typing the entry";
    case Step::savePrompt:
      return "waiting for the save prompt";
    case Step::quip:
      return "waiting for the save to be confirmed";
    case Step::banner:
      return "waiting for the closing banner";
    case Step::end:
      return "after the closing banner";
  }
  return "?";
}

// One door process and the visit it is playing.
struct Door {
  int slot = 0;
  fs::path dropDirectory;
  Clock::time_point nextStart;
  bool running = false;

  int visit = 0;
  bool overStdio = false;
  Script script;
  pid_t pid = -1;
  int pidFd = -1;
  int master = -1;
  int slave = -1;  // held open so the line never looks hung up before the door opens it
  bool masterOpen = false;
  std::string pendingOut;
  Clock::time_point started;
  Clock::time_point deadline;
  bool timedOut = false;
  Step step = Step::probe;
  std::string fault;  // the first departure from the script

  // The caller's screen, decoded: the current line with colour sequences
  // taken out, and the escape sequence being read.
  std::string line;
  int escape = 0;  // 0 text, 1 after ESC, 2 in a control sequence
  std::string csi;

  // The board this visit lists, entry by entry.
  std::vector<std::string> group;
  std::vector<int> listed;
  std::vector<std::pair<std::string, std::string>> listingFaults;  // kind, text
  std::uint64_t answeredProbe = 0;
  std::size_t echoIndex = 0;
  int entry = -1;
  long highWaterKb = 0;
};

long highWaterOf(pid_t pid) {
  try {
    const std::string status = readWhole("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    if (at == std::string::npos) return 0;
    return std::strtol(status.c_str() + at + 6, nullptr, 10);
  } catch (const std::exception&) {
    return 0;
  }
}

class Runner {
 public:
  explicit Runner(const LoadOptions& options) : options_(options) {}
  ~Runner() {
    for (Door& door : doors_) {
      if (door.running) {
        kill(door.pid, SIGKILL);
        waitpid(door.pid, nullptr, 0);
      }
      closeDoor(door);
    }
    if (devNull_ >= 0) close(devNull_);
    if (!root_.empty() && !keep_) {
      std::error_code ignored;
      fs::remove_all(root_, ignored);
    }
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  LoadReport run();

 private:
  void setUp();
  void spawn(Door& door);
  void closeDoor(Door& door);
  void reap(Door& door);
  void readFrom(Door& door);
  void flushOut(Door& door);
  void send(Door& door, std::string_view bytes);
  void feed(Door& door, const char* bytes, std::size_t size);
  void onText(Door& door);
  void onLine(Door& door, const std::string& text);
  void onControl(Door& door, char final);
  void onAddPrompt(Door& door);
  void onSavePrompt(Door& door);
  void scriptFault(Door& door, const std::string& what);
  void checkFinalBoard();
  void checkVisitLog();
  std::uint64_t nextEvent() { return ++events_; }

  const LoadOptions& options_;
  LoadReport report_;
  Problems problems_;
  Ledger ledger_;
  std::vector<Door> doors_;
  std::string program_;
  fs::path root_;
  fs::path node_;
  bool keep_ = false;
  int devNull_ = -1;
  std::vector<std::string> environment_;
  std::uint64_t events_ = 0;
  int started_ = 0;
  std::vector<double> visitSeconds_;
};

void Runner::setUp() {
  if (options_.doors < 1 || options_.visits < 1) throw std::runtime_error("doors and visits must be at least 1");
  // The doors run in the node directory: a relative name would not be found.
  program_ = fs::absolute(options_.doorBinary).string();
  if (access(program_.c_str(), X_OK) != 0) throw std::runtime_error(errnoText("the door program " + program_));

  std::string pattern = (fs::temp_directory_path() / "qrib-load-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(errnoText("mkdtemp"));
  root_ = pattern;
  node_ = root_ / "node";
  fs::create_directory(node_);

  if (options_.nodeFiles.empty()) {
    writeWhole(node_ / "qribs.cfg", "11\r\n14\r\n9\r\n0\r\ntitle.ans\r\ntitle.asc\r\n");
    writeWhole(node_ / "title.ans", "\x1b[2J\x1b[1;33mThe Qrib\x1b[0m, under load\r\n");
    writeWhole(node_ / "title.asc", "The Qrib, under load\r\n");
    writeWhole(node_ / "Qrib.dat",
               "On the wall before the run.\r\n\r\nline three\r\n\r\nline five\r\nThe Sysop\r\n"
               "A second one,\r\nfor the order.\r\n\r\n\r\n\r\nThe Sysop\r\n");
  } else {
    for (const char* name : {"qribs.cfg", "title.ans", "title.asc", "Qrib.dat"})
      fs::copy_file(fs::path(options_.nodeFiles) / name, node_ / name);
  }

  std::vector<std::string> initial;
  std::string why;
  if (!splitBoard(readWhole(node_ / "Qrib.dat"), initial, why))
    throw std::runtime_error("the board to start from is not whole entries: " + why);
  for (std::string& text : initial) ledger_.add(std::move(text), Entry{});

  devNull_ = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull_ < 0) throw std::runtime_error(errnoText("open /dev/null"));

  // The door sees this process's environment without any line or drive
  // mapping of the sysop's: each visit sets its own line.
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::string_view(*entry).substr(0, 5) != "DOOR_") environment_.emplace_back(*entry);

  // Three descriptors a door (the line's two ends and the process), and
  // room to spare.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  const Clock::time_point now = Clock::now();
  doors_.resize(static_cast<std::size_t>(options_.doors));
  for (std::size_t k = 0; k < doors_.size(); ++k) {
    Door& door = doors_[k];
    door.slot = static_cast<int>(k + 1);
    door.dropDirectory = root_ / ("drop" + std::to_string(k + 1));
    fs::create_directory(door.dropDirectory);
    // Each node's BBS writes its drop file to a directory of its own.
    writeWhole(door.dropDirectory / "door.cfg", "GAP\r\n" + door.dropDirectory.string() + "\r\n\r\n\r\n0\r\n");
    door.nextStart = now + std::chrono::milliseconds(static_cast<long>(options_.rampMs) * static_cast<long>(k) /
                                                     static_cast<long>(doors_.size()));
  }
}

void Runner::spawn(Door& door) {
  Door fresh;
  fresh.slot = door.slot;
  fresh.dropDirectory = door.dropDirectory;
  door = std::move(fresh);
  door.visit = ++started_;
  door.script = scriptFor(door.visit, options_);
  door.overStdio = options_.line == LineKind::stdio || (options_.line == LineKind::both && door.visit % 2 == 0);

  std::string doorSys;
  for (int number = 1; number <= 38; ++number) {
    std::string text = "0";
    if (number == 1) text = "COM1:";
    if (number == 2) text = "38400";
    if (number == 4) text = std::to_string(door.slot + 1);  // each door its node, as a BBS gives them
    if (number == 10) text = door.script.name;
    if (number == 15) text = "10";  // security
    if (number == 19) text = "30";  // minutes left
    if (number == 20) text = "GR";
    doorSys += text + "\r\n";
  }
  writeWhole(door.dropDirectory / "DOOR.SYS", doorSys);

  door.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (door.master < 0 || grantpt(door.master) != 0 || unlockpt(door.master) != 0)
    throw std::runtime_error(errnoText("a pseudo-terminal"));
  char slavePath[128];
  if (ptsname_r(door.master, slavePath, sizeof slavePath) != 0) throw std::runtime_error(errnoText("ptsname"));
  door.slave = open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (door.slave < 0) throw std::runtime_error(errnoText(std::string("open ") + slavePath));
  // Raw from the start, so the caller's bytes are never echoed or cooked
  // before the door sets the line up.
  termios raw{};
  tcgetattr(door.slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(door.slave, TCSANOW, &raw);
  fcntl(door.master, F_SETFL, fcntl(door.master, F_GETFL) | O_NONBLOCK);
  door.masterOpen = true;

  const int errors = open((door.dropDirectory / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (errors < 0) throw std::runtime_error(errnoText("create a standard error file"));

  std::vector<std::string> environment = environment_;
  if (!door.overStdio) environment.push_back(std::string("DOOR_COM1=") + slavePath);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = program_;
  std::string config = (door.dropDirectory / "door.cfg").string();
  std::array<char*, 3> argv = {program.data(), config.data(), nullptr};
  const std::string node = node_.string();
  const int in = door.overStdio ? door.slave : devNull_;

  door.started = Clock::now();
  door.deadline = door.started + std::chrono::milliseconds(options_.visitTimeoutMs);
  door.pid = fork();
  if (door.pid < 0) {
    close(errors);
    throw std::runtime_error(errnoText("fork"));
  }
  if (door.pid == 0) {
    // A session of its own, so nothing meant for this one's terminal
    // reaches it; headless, because standard input and output are no
    // terminal (or are the caller's line).
    setsid();
    dup2(in, STDIN_FILENO);
    dup2(in, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    if (chdir(node.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(errors);
  // Only a door with a process is running: only its process is ever signalled.
  door.running = true;
  door.pidFd = static_cast<int>(syscall(SYS_pidfd_open, door.pid, 0));
  if (door.pidFd < 0) throw std::runtime_error(errnoText("pidfd_open"));
  fcntl(door.pidFd, F_SETFD, FD_CLOEXEC);
}

void Runner::closeDoor(Door& door) {
  for (int* fd : {&door.pidFd, &door.master, &door.slave})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  door.running = false;
  door.masterOpen = false;
}

void Runner::scriptFault(Door& door, const std::string& what) {
  if (door.fault.empty()) door.fault = what;
  // Nothing more of this visit would mean anything.
  if (door.pid > 0) kill(door.pid, SIGKILL);
}

void Runner::send(Door& door, std::string_view bytes) {
  door.pendingOut += bytes;
  flushOut(door);
}

void Runner::flushOut(Door& door) {
  while (!door.pendingOut.empty() && door.masterOpen) {
    const ssize_t n = write(door.master, door.pendingOut.data(), door.pendingOut.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EAGAIN) door.masterOpen = false;
      return;
    }
    door.pendingOut.erase(0, static_cast<std::size_t>(n));
  }
}

void Runner::readFrom(Door& door) {
  char buffer[readChunk];
  while (door.masterOpen) {
    const ssize_t n = read(door.master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      door.masterOpen = false;  // no one holds the other end any more
      return;
    }
    feed(door, buffer, static_cast<std::size_t>(n));
  }
}

void Runner::feed(Door& door, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    const auto byte = static_cast<unsigned char>(c);
    if (door.escape == 1) {
      door.escape = c == '[' ? 2 : 0;  // anything else: a two-byte escape, passed over
      door.csi.clear();
    } else if (door.escape == 2) {
      if (byte >= 0x40 && byte <= 0x7e) {
        door.escape = 0;
        onControl(door, c);
      } else if (door.csi.size() < csiLimit) {
        door.csi += c;
      }
    } else if (c == '\x1b') {
      door.escape = 1;
    } else if (c == '\n') {
      std::string text;
      std::swap(text, door.line);
      onLine(door, text);
    } else if (c == '\b') {
      if (!door.line.empty()) door.line.pop_back();  // the next character takes its place
    } else if (byte >= 32 && byte != 127) {
      if (door.line.size() < partialLineLimit) door.line += c;
      onText(door);
    }
    // CR and other controls move nothing a line's text depends on.
  }
}

void Runner::onControl(Door& door, char final) {
  if (final == 'n' && door.csi == "6" && door.step == Step::probe) {
    send(door, probeAnswer);
    door.answeredProbe = nextEvent();
    door.step = Step::listing;
  } else if (final == 'J' && door.csi == "2" && door.step == Step::listing) {
    // The screen is cleared before the title and before the listing: what
    // the listing is starts here.
    door.group.clear();
    door.listed.clear();
    door.listingFaults.clear();
  }
}

void Runner::onText(Door& door) {
  // Called for every character: the lengths are compared first.
  const auto is = [&](std::string_view prompt) { return door.line.size() == prompt.size() && door.line == prompt; };
  if (door.step == Step::listing && is(addPrompt)) onAddPrompt(door);
  if (door.step == Step::savePrompt && is(saveQuestion)) onSavePrompt(door);
}

void Runner::onLine(Door& door, const std::string& text) {
  switch (door.step) {
    case Step::listing:
      if (text == closingName) {
        scriptFault(door, "the door said goodbye without asking to add");
        return;
      }
      door.group.push_back(text);
      if (door.group.size() == listedLinesPerEntry) {
        if (door.group.back() != std::string(separatorLength, separatorChar)) {
          door.listingFaults.emplace_back("a torn entry in a listing", "an entry is not followed by the separator: " +
                                                                           printable(door.group.front()));
        } else {
          std::string entry;
          for (std::size_t k = 0; k < boardLinesPerEntry; ++k) (entry += door.group[k]) += '\n';
          entry.pop_back();
          const int id = ledger_.find(entry);
          if (id < 0)
            door.listingFaults.emplace_back("an entry no visit typed",
                                            "an entry no visit typed: " + printable(door.group.front()) + " by " +
                                                printable(door.group[textLines]));
          else
            door.listed.push_back(id);
        }
        door.group.clear();
      }
      return;
    case Step::mark:
      if (text.ends_with(markLineEnd)) {
        send(door, door.script.keys[0]);
        door.step = Step::entrySeparator;
      }
      return;
    case Step::entrySeparator:
      if (text == std::string(separatorLength, separatorChar)) {
        door.step = Step::echo;
        door.echoIndex = 0;
      }
      return;
    case Step::echo:
      if (text != door.script.stored[door.echoIndex]) {
        scriptFault(door, "line " + std::to_string(door.echoIndex + 1) + " came back as " + printable(text) + ", not " +
                              printable(door.script.stored[door.echoIndex]));
        return;
      }
      if (++door.echoIndex < textLines)
        send(door, door.script.keys[door.echoIndex]);
      else
        door.step = Step::savePrompt;
      return;
    case Step::quip:
      if (text == closingQuip) {
        ledger_.markDone(door.entry, nextEvent());
        door.step = Step::banner;
      }
      return;
    case Step::banner:
      if (text == closingQuip) scriptFault(door, "the door said it saved an entry it was not asked to save");
      if (text == closingName) {
        door.highWaterKb = highWaterOf(door.pid);
        if (door.entry >= 0 && ledger_.trims(door.entry)) ledger_.markTrimmed(door.entry, nextEvent());
        door.step = Step::end;
      }
      return;
    case Step::probe:
    case Step::savePrompt:
    case Step::end:
      return;
  }
}

void Runner::onAddPrompt(Door& door) {
  if (!door.group.empty())
    door.listingFaults.emplace_back("a torn entry in a listing", "the listing ends in the middle of an entry (" +
                                                                     std::to_string(door.group.size()) + " lines)");
  const std::string what = "the board visit " + std::to_string(door.visit) + " listed";
  for (const auto& [kind, fault] : door.listingFaults) problems_.add(kind, what + ": " + fault);
  // The listing read the board after the probe was answered and before the
  // add prompt came.
  ledger_.check(door.listed, door.answeredProbe, nextEvent(), what, problems_);
  report_.largestListing = std::max(report_.largestListing, static_cast<int>(door.listed.size()));
  if (door.script.addEntry) {
    send(door, door.visit % 3 == 0 ? "Y" : "y");
    door.step = Step::mark;
  } else {
    send(door, door.visit % 3 == 0 ? "N" : "n");
    ++report_.visitsSaidNo;
    door.step = Step::banner;
  }
}

void Runner::onSavePrompt(Door& door) {
  // Known before the answer goes out, so that a listing can never show an
  // entry the ledger does not have.
  Entry entry;
  entry.visit = door.visit;
  entry.declined = !door.script.save;
  // The door trims when its listing showed exactly three entries.
  entry.trims = door.script.save && door.listed.size() == 3;
  if (entry.trims) entry.listed = door.listed;
  entry.asked = nextEvent();
  entry.done = never;
  door.entry = ledger_.add(door.script.boardText(), entry);
  if (door.script.save) {
    send(door, door.script.enterForYes ? "\r" : "y");
    ++report_.visitsSaved;
    if (entry.trims) ++report_.trims;
    door.step = Step::quip;
  } else {
    send(door, "n");
    ++report_.visitsDeclined;
    door.step = Step::banner;
  }
}

void Runner::reap(Door& door) {
  // What it wrote last is read while it is still a zombie, so that a fault
  // found there never signals a process id already given to another.
  readFrom(door);
  int status = 0;
  rusage usage{};
  pid_t got;
  do got = wait4(door.pid, &status, WNOHANG, &usage);
  while (got < 0 && errno == EINTR);
  if (got == 0) return;  // not yet
  if (got < 0) throw std::runtime_error(errnoText("wait4"));
  const double seconds = std::chrono::duration<double>(Clock::now() - door.started).count();
  visitSeconds_.push_back(seconds);
  report_.doorPeakRssKb = std::max(report_.doorPeakRssKb, usage.ru_maxrss);
  report_.doorHighWaterKb = std::max(report_.doorHighWaterKb, door.highWaterKb);
  ++report_.visitsDone;

  const std::string who = "visit " + std::to_string(door.visit) + " (door " + std::to_string(door.slot) + ", " +
                          (door.overStdio ? "stdio" : "device") + ")";
  std::string errors;
  try {
    errors = readWhole(door.dropDirectory / "stderr");
  } catch (const std::exception&) {
  }
  const std::string excerpt = errors.empty() ? "" : "; its standard error: " + printable(errors, stderrExcerpt);
  const bool exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (door.timedOut) {
    ++report_.timeouts;
    problems_.add("a visit timed out", who + " timed out " + stepName(door.step) + excerpt);
  } else if (!door.fault.empty()) {
    ++report_.scriptFailures;
    problems_.add("a visit off its script", who + ": " + door.fault);
  } else if (!exitedZero) {
    ++report_.nonZeroExits;
    problems_.add("a door that did not exit with 0",
                  who +
                      (WIFEXITED(status) ? " exited with " + std::to_string(WEXITSTATUS(status))
                                         : " was killed by signal " + std::to_string(WTERMSIG(status))) +
                      " " + stepName(door.step) + excerpt);
  } else if (door.step != Step::end) {
    ++report_.scriptFailures;
    problems_.add("a visit ended early", who + " ended " + std::string(stepName(door.step)) + excerpt);
  } else if (!errors.empty()) {
    // A clean visit has nothing to tell the BBS's log.
    problems_.add("a visit wrote to standard error", who + " ended well but wrote to standard error" + excerpt);
  }
  closeDoor(door);
  door.nextStart = Clock::now();
}

void Runner::checkFinalBoard() {
  const std::string bytes = readWhole(node_ / "Qrib.dat");
  report_.finalBoardBytes = static_cast<long>(bytes.size());
  std::vector<std::string> texts;
  std::string why;
  if (!splitBoard(bytes, texts, why)) {
    problems_.add("the board at the end not whole entries", "the board at the end is not whole entries: " + why);
    return;
  }
  std::vector<int> board;
  for (const std::string& text : texts) {
    const int id = ledger_.find(text);
    if (id < 0)
      problems_.add("an entry no visit typed", "the board at the end holds an entry no visit typed: " +
                                                   printable(text.substr(0, text.find('\n'))));
    else
      board.push_back(id);
  }
  report_.finalBoardEntries = static_cast<int>(texts.size());
  const std::uint64_t atTheEnd = nextEvent();
  ledger_.check(board, atTheEnd, atTheEnd, "the board at the end", problems_);
  // A trim writes a new file beside the board and renames it over; none may
  // be left behind.
  for (const fs::directory_entry& file : fs::directory_iterator(node_)) {
    const std::string name = file.path().filename().string();
    if (name != "Qrib.dat" && name != "qribs.cfg" && name != "title.ans" && name != "title.asc" && name != "Qrib.log")
      problems_.add("a stray file", "the node directory holds a file no one made on purpose: " + name);
  }
  checkVisitLog();
}

// Every door appends to one visit log at once: it must hold only whole lines,
// a start and an ending for every visit.
void Runner::checkVisitLog() {
  const std::string bytes = readWhole(node_ / "Qrib.log");
  static const std::regex wholeLine(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \d+ (visit started: caller "[^"]*", .*, drop file DOOR\.SYS|entry saved: by "[^"]*"|entry declined: .*|board trimmed: 3 entries removed, \d+ (entry|entries) left|board not (listed|trimmed): the board was held by another node|visit ended: visit completed, exit code 0))");
  int started = 0;
  int ended = 0;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = bytes.find('\n', from);
    const std::string line = bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (end == std::string::npos || !std::regex_match(line, wholeLine)) {
      problems_.add("a torn log line", "the visit log holds a line that is not one whole event: " + printable(line));
      if (end == std::string::npos) break;
    }
    if (line.find(" visit started: ") != std::string::npos) ++started;
    if (line.find(" visit ended: ") != std::string::npos) ++ended;
    from = end + 1;
  }
  if (started != report_.visitsDone || ended != report_.visitsDone)
    problems_.add("a visit missing from the log", "the visit log has " + std::to_string(started) + " starts and " +
                                                     std::to_string(ended) + " endings for " +
                                                     std::to_string(report_.visitsDone) + " visits");
}

LoadReport Runner::run() {
  setUp();
  report_.doors = options_.doors;
  const Clock::time_point begin = Clock::now();
  std::vector<pollfd> polled;
  std::vector<std::pair<Door*, bool>> owners;  // the door, and whether it is the process (else the line)
  for (;;) {
    Clock::time_point now = Clock::now();
    int running = 0;
    for (Door& door : doors_) {
      if (!door.running && started_ < options_.visits && now >= door.nextStart) spawn(door);
      if (door.running) ++running;
    }
    if (running == 0 && started_ >= options_.visits) break;

    // Wait for the next byte, exit, start or deadline, whichever is first.
    Clock::time_point wake = now + std::chrono::seconds(1);
    polled.clear();
    owners.clear();
    for (Door& door : doors_) {
      if (!door.running) {
        if (started_ < options_.visits) wake = std::min(wake, door.nextStart);
        continue;
      }
      if (!door.timedOut) wake = std::min(wake, door.deadline);
      if (door.masterOpen) {
        const short events = static_cast<short>(POLLIN | (door.pendingOut.empty() ? 0 : POLLOUT));
        polled.push_back({door.master, events, 0});
        owners.emplace_back(&door, false);
      }
      polled.push_back({door.pidFd, POLLIN, 0});
      owners.emplace_back(&door, true);
    }
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    const int ready = poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(0, waitMs)));
    if (ready < 0 && errno != EINTR) throw std::runtime_error(errnoText("poll"));

    for (std::size_t i = 0; ready > 0 && i < polled.size(); ++i) {
      Door& door = *owners[i].first;
      if (polled[i].revents == 0 || !door.running) continue;
      if (owners[i].second) {
        reap(door);
      } else {
        if (polled[i].revents & POLLOUT) flushOut(door);
        if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) readFrom(door);
      }
    }
    now = Clock::now();
    for (Door& door : doors_)
      if (door.running && !door.timedOut && now >= door.deadline) {
        door.timedOut = true;
        kill(door.pid, SIGKILL);
      }
  }
  report_.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  report_.driverPeakRssKb = self.ru_maxrss;

  checkFinalBoard();

  report_.visitsPerSecond = report_.seconds > 0 ? report_.visitsDone / report_.seconds : 0;
  std::sort(visitSeconds_.begin(), visitSeconds_.end());
  if (!visitSeconds_.empty()) {
    const std::size_t n = visitSeconds_.size();
    report_.medianVisitSeconds = visitSeconds_[n / 2];
    report_.p95VisitSeconds = visitSeconds_[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1];
    report_.longestVisitSeconds = visitSeconds_.back();
  }
  report_.problemCount = problems_.count();
  report_.problems = problems_.kept();
  report_.problemKinds = problems_.kinds();
  keep_ = options_.keepFiles || !report_.passed();
  if (keep_) report_.keptDirectory = root_.string();
  return report_;
}

}  // namespace

LoadReport runLoad(const LoadOptions& options) {
  Runner runner(options);
  return runner.run();
}

namespace {

// How many problems of these kinds the report counts.
int countOf(const LoadReport& r, std::initializer_list<std::string_view> kinds) {
  int count = 0;
  for (const std::string& line : r.problemKinds) {
    const std::size_t by = line.find(" x ");
    if (by == std::string::npos) continue;
    for (const std::string_view kind : kinds)
      if (std::string_view(line).substr(by + 3) == kind) count += std::stoi(line.substr(0, by));
  }
  return count;
}

}  // namespace

std::string formatReport(const LoadReport& r) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  out << "doors at once        " << r.doors << "\n";
  out << "visits               " << r.visitsDone << " (" << r.visitsSaved << " saved an entry, " << r.visitsDeclined
      << " typed one and declined to save, " << r.visitsSaidNo << " answered no)\n";
  out << "wall time            " << r.seconds << " s\n";
  out << "visits per second    " << r.visitsPerSecond << "\n";
  out << "visit time           median " << r.medianVisitSeconds << " s, 95th percentile " << r.p95VisitSeconds
      << " s, longest " << r.longestVisitSeconds << " s\n";
  out << "door peak RSS        " << r.doorHighWaterKb
      << " kB (VmHWM of each door at its closing banner, the largest)\n";
  out << "                     " << r.doorPeakRssKb
      << " kB by wait4's ru_maxrss, the largest (it also counts what a door held of the driver at its fork;"
         " the driver's own peak is "
      << r.driverPeakRssKb << " kB)\n";
  out << "board                " << r.trims << " trims; largest listing " << r.largestListing << " entries; at the end "
      << r.finalBoardEntries << " entries, " << r.finalBoardBytes << " bytes\n";
  out << "failures             " << (r.nonZeroExits + r.timeouts + r.scriptFailures) << " (" << r.nonZeroExits
      << " bad exits, " << r.timeouts << " timeouts, " << r.scriptFailures << " off the script)\n";
  out << "entries              lost " << countOf(r, {"a saved entry missing"}) << ", torn "
      << countOf(r, {"a torn entry in a listing", "the board at the end not whole entries"}) << ", doubled "
      << countOf(r, {"an entry twice on a board"}) << "; files left in the node directory "
      << countOf(r, {"a stray file"}) << "\n";
  out << "board and visit checks " << (r.problemCount == 0 ? "passed" : std::to_string(r.problemCount) + " problems")
      << "\n";
  for (const std::string& kind : r.problemKinds) out << "  " << kind << "\n";
  if (!r.problems.empty()) out << "the first of each kind:\n";
  for (const std::string& problem : r.problems) out << "  " << problem << "\n";
  if (!r.keptDirectory.empty()) out << "files kept in         " << r.keptDirectory << "\n";
  return out.str();
}

}  // namespace qrib_load
