// The load test, run on demand (scripts/load-test.sh): many door processes
// at once on one board, each a whole scripted visit over a pseudo-terminal
// of its own. Prints visits per second, the doors' peak memory and visit
// times; exits 1 when a visit failed or a board was wrong, 2 on bad usage.
#include "bench/load_visits.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// The defaults in brackets are typed by hand from the initializers in LoadOptions, so a change to
// one must be made in both. The timeout is given here in seconds but held in milliseconds: 60 here
// is 60000 there.
const char* const usage =
    "usage: bench_load_visits [options]\n"
    "  --doors N       door processes at once (50)\n"
    "  --visits N      visits in all (3000)\n"
    "  --yes R         share of visits that add an entry, 0 to 1 (0.9)\n"
    "  --save R        share of those that then save it, 0 to 1 (0.95)\n"
    "  --seed N        the callers' choices and texts (1)\n"
    "  --line KIND     device (DOOR_COM1 names the line), stdio, or both in turn (both)\n"
    "  --timeout S     seconds a visit may take before it fails (60)\n"
    "  --ramp MS       the first doors start spread over this time (5000)\n"
    "  --door PATH     the qrib program (app/qrib of the build tree this program is in)\n"
    "  --node-files D  qribs.cfg, title.ans, title.asc and Qrib.dat to start from (small ones of its own)\n"
    "  --keep          keep the run's files (they are kept anyway when something failed)\n";

// Since this never returns, the parsing helpers can call it from inside a check and go on to
// return their value without an error path of their own.
[[noreturn]] void badUsage(const std::string& why) {
  std::cerr << "bench_load_visits: " << why << "\n" << usage;
  std::exit(2);
}

double ratio(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // An end still at the start means nothing was parsed, as with empty text; a character left at
  // the end rejects input such as "0.5x". The range test is negated because strtod accepts "nan":
  // every ordered comparison with it is false, so the plain form "value < 0 || value > 1" would
  // let it through.
  if (end == text.c_str() || *end != '\0' || !(value >= 0.0 && value <= 1.0))
    badUsage("not a ratio from 0 to 1: " + text);
  return value;
}

long number(const std::string& text, long lowest, long highest = 100000000) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The default upper limit keeps results within int for the casts in main. The timeout is bounded
  // before it is multiplied: 86400 seconds become 86400000 ms, which still fits.
  if (end == text.c_str() || *end != '\0' || value < lowest || value > highest)
    badUsage("not a number it takes: " + text);
  return value;
}

// The build tree puts this program in bench/ and the door in app/.
std::string doorBesideThisProgram() {
  std::error_code error;
  // The link gives the running program's own path, whatever the working directory or argv[0]. The
  // error_code form does not throw on a failed read, which matters because main calls this outside
  // its try block. A program at /b/bench/bench_load_visits gives /b/app/qrib.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "qrib";
  return (self.parent_path().parent_path() / "app" / "qrib").string();
}

}  // namespace

int main(int argc, char** argv) {
  qrib_load::LoadOptions options;
  options.doorBinary = doorBesideThisProgram();
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Options without a value are handled before the check for a following argument, so --keep may
    // come last.
    if (option == "--keep") {
      options.keepFiles = true;
      continue;
    }
    if (option == "--help" || option == "-h") {
      std::cout << usage;
      return 0;
    }
    if (i + 1 >= argc) badUsage("no value after " + std::string(option));
    // Advancing i here keeps the loop from reading the value as an option. Whatever follows is
    // taken as the value, even if it starts with dashes.
    const std::string value = argv[++i];
    if (option == "--doors")
      options.doors = static_cast<int>(number(value, 1));
    else if (option == "--visits")
      options.visits = static_cast<int>(number(value, 1));
    else if (option == "--yes")
      options.yesRatio = ratio(value);
    else if (option == "--save")
      options.saveRatio = ratio(value);
    else if (option == "--seed")
      options.seed = static_cast<std::uint64_t>(number(value, 0, 2147483647));
    else if (option == "--timeout")
      options.visitTimeoutMs = static_cast<int>(number(value, 1, 86400) * 1000);
    else if (option == "--ramp")
      options.rampMs = static_cast<int>(number(value, 0));
    else if (option == "--door")
      options.doorBinary = value;
    else if (option == "--node-files")
      options.nodeFiles = value;
    else if (option == "--line") {
      if (value == "device")
        options.line = qrib_load::LineKind::device;
      else if (value == "stdio")
        options.line = qrib_load::LineKind::stdio;
      else if (value == "both")
        options.line = qrib_load::LineKind::both;
      else
        badUsage("--line takes device, stdio or both");
    } else {
      badUsage("unknown option " + std::string(option));
    }
  }

  try {
    // std::endl flushes, so this line shows before the long run begins.
    std::cout << "door " << options.doorBinary << ", " << options.doors << " at once, " << options.visits
              << " visits ..." << std::endl;
    const qrib_load::LoadReport report = qrib_load::runLoad(options);
    std::cout << qrib_load::formatReport(report);
    return report.passed() ? 0 : 1;
  } catch (const std::exception& error) {
    // A run that could not be set up exits with 1, the same as failed visits; only the message on
    // standard error tells them apart.
    std::cerr << "bench_load_visits: " << error.what() << "\n";
    return 1;
  }
}
