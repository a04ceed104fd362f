// Many door processes at once on one board: each a whole scripted visit of
// the real qrib binary over a pseudo-terminal of its own, all driven from one
// thread with poll(). Every board a visit lists and the board left at the
// end are checked against what the visits saved. Shared by the load program
// (bench_load_visits) and its short version in the suite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrib_load {

// How the door gets its caller's line.
enum class LineKind {
  device,  // DOOR_COM1 names the pseudo-terminal; standard input and output are /dev/null
  stdio,   // DOOR_COM1 unset: the pseudo-terminal is the door's standard input and output
  both,    // the two in turn, visit by visit
};

struct LoadOptions {
  std::string doorBinary;  // the qrib program
  // A directory holding qribs.cfg, title.ans, title.asc and Qrib.dat for the
  // shared node directory; empty: small ones of our own.
  std::string nodeFiles;
  int doors = 50;           // door processes running at once
  int visits = 3000;        // visits in all
  double yesRatio = 0.9;    // visits that answer the add prompt with yes
  double saveRatio = 0.95;  // of those, visits that then answer the save prompt with yes
  std::uint64_t seed = 1;
  LineKind line = LineKind::both;
  // A visit not ended by then is a failure and its door is killed.
  int visitTimeoutMs = 60000;
  // The first doors start spread over this time, so that their listings and
  // saves do not all fall on the same moment.
  int rampMs = 5000;
  // The run's directory is kept (and named in the report) when set, or when
  // anything went wrong.
  bool keepFiles = false;
};

struct LoadReport {
  int doors = 0;
  int visitsDone = 0;
  int visitsSaved = 0;     // answered yes twice
  int visitsDeclined = 0;  // typed an entry, then answered no at the save prompt
  int visitsSaidNo = 0;    // answered no at the add prompt
  int nonZeroExits = 0;    // exit codes other than 0 and deaths by a signal (timeouts aside)
  int timeouts = 0;
  int scriptFailures = 0;  // the door ended, or said something, out of the visit's script
  double seconds = 0;
  double visitsPerSecond = 0;
  double medianVisitSeconds = 0;
  double p95VisitSeconds = 0;
  double longestVisitSeconds = 0;
  // The largest ru_maxrss from wait4(). It also counts the pages of this
  // process a door held between its fork and its exec, so the driver's own
  // peak is given beside it.
  long doorPeakRssKb = 0;
  long driverPeakRssKb = 0;
  // The largest VmHWM of a door, read at its closing banner when all its
  // work is done: its own high-water mark, whatever the driver's size.
  long doorHighWaterKb = 0;
  int trims = 0;  // saves by visits that listed exactly three entries
  int largestListing = 0;
  int finalBoardEntries = 0;
  long finalBoardBytes = 0;
  int problemCount = 0;                   // faults of visits and boards
  std::vector<std::string> problemKinds;  // "N x kind", in the order first found
  std::vector<std::string> problems;      // the first few of each kind
  std::string keptDirectory;              // empty unless kept

  bool passed() const { return problemCount == 0 && nonZeroExits == 0 && timeouts == 0 && scriptFailures == 0; }
};

// Runs the visits and checks the boards. Throws std::runtime_error when the
// run cannot be set up (no binary, no pseudo-terminal, a node file missing).
LoadReport runLoad(const LoadOptions& options);

// The report as lines of text for a person.
std::string formatReport(const LoadReport& report);

}  // namespace qrib_load
