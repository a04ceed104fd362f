// The board file from any bytes: listed, then an entry of any bytes saved,
// with or without the trim. The listing counts an entry per six lines; the
// board on disk is then the old bytes (cut at a byte 26 in their last 128)
// plus exactly six CR LF lines of storable text, after which every old whole
// entry and the new one list; after a listing of three a trim removes the
// bytes listed (the board up to its end or its first byte 26) and keeps the
// rest: the new entry's six lines, and what stood behind a byte 26 that the
// append did not cut. Nothing else is left in the directory and no file stays
// open.
//
// Input: one byte of options, six bytes giving the lengths of the entry's
// five lines and its author, those lines, then the board file's bytes.
#include "app/board_file.h"
#include "app/board_settings.h"
#include "tests/support/board_visit.h"
#include "app/graffiti_entry.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/ansi.h"
#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/fake.h"
#include "reference_text.h"
#include "tests/support/door_reset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzzing::check;
using fuzzing::ReferenceText;

enum Option : unsigned {
  saveDirectly = 1,  // appendEntry; else saveEntry; either then trims after a listing of three
  trimToo = 2,       // with saveDirectly: the trim is asked for
  noBoardFile = 4,
  capitalName = 8,   // the board spelled "QRIB.DAT", as a DOS tool leaves it
};

constexpr std::size_t linesPerEntry = 6;
constexpr std::size_t endMarkWindow = 128;
constexpr std::string_view crLf = "\r\n";

std::string storable(std::string_view text) {
  std::string kept;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 32 && c != 127 && kept.size() < 79) kept += c;
  return kept;
}

std::int32_t entriesOf(std::string_view board) {
  return static_cast<std::int32_t>((ReferenceText::lineCount(board) + linesPerEntry - 1) / linesPerEntry);
}

// Appending cuts at the first byte 26 of the last 128 bytes.
std::string cutForAppend(std::string_view old) {
  const std::size_t from = old.size() > endMarkWindow ? old.size() - endMarkWindow : 0;
  const std::size_t mark = old.find('\x1a', from);
  return std::string(old.substr(0, mark));
}

// What a listing takes of a board: up to its end or its first byte 26.
std::size_t listedBytes(std::string_view board) { return std::min(board.find('\x1a'), board.size()); }

std::size_t count(std::string_view bytes, char c) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), c));
}

void resetDoor() {
  testing_door::resetDoor();
  platform::setWindow(1, 1, 80, 23);
  door::noteDoorStartTime();
  testing_board::visit().settings = graffiti::BoardSettings{};
  testing_board::visit().entriesShown = -1;
  testing_board::visit().listed = graffiti::ListedBoard{};
  testing_board::visit().newEntry = graffiti::BoardEntry{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::scratchDirectory();
  const int freeBefore = fuzzing::lowestFreeDescriptor();

  fuzzing::Input input(data, size);
  const unsigned options = input.byte();
  std::array<std::size_t, linesPerEntry> lengths{};
  for (std::size_t& length : lengths) length = input.byte() % 128;
  std::array<std::string, linesPerEntry> typed;
  for (std::size_t i = 0; i < linesPerEntry; ++i) typed[i] = input.take(lengths[i]);
  const bool hadBoard = (options & noBoardFile) == 0;
  const std::string old(hadBoard ? input.rest() : std::string_view());
  const std::string name = hadBoard && (options & capitalName) != 0 ? "QRIB.DAT" : "Qrib.dat";

  fuzzing::emptyDirectory(dir);
  if (hadBoard) fuzzing::writeFile(dir + "/" + name, old);
  resetDoor();

  fuzzing::InScratchDirectory inside(dir);
  bool trim = false;
  try {
    graffiti::listBoard(testing_board::visit());
    check(testing_board::visit().entriesShown == entriesOf(old), "the listing counts an entry per six lines");
    if ((options & saveDirectly) != 0) {
      graffiti::BoardEntry entry;
      for (std::size_t i = 0; i < graffiti::textLinesPerEntry; ++i) entry.lines[i] = typed[i];
      entry.author = typed[5];
      trim = (options & trimToo) != 0 && testing_board::visit().entriesShown == 3;
      check(graffiti::appendEntry(testing_board::visit(), entry), "a board no other node holds is saved to");
      if ((options & trimToo) != 0) graffiti::trimBoard(testing_board::visit());
    } else {
      for (std::size_t i = 0; i < graffiti::textLinesPerEntry; ++i) testing_board::visit().newEntry.lines[i] = typed[i];
      testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.userName = typed[5]; });
      trim = testing_board::visit().entriesShown == 3;
      check(graffiti::saveEntry(testing_board::visit()), "a board no other node holds is saved to");
      if (trim) graffiti::trimBoard(testing_board::visit());
    }
  } catch (const platform::fake::ProgramExit&) {
    check(false, "listing and saving a board in a working directory never end the program");
  }

  // saveEntry takes the caller's name cut to 79 bytes as the author; storing
  // then drops its control bytes.
  if ((options & saveDirectly) == 0) typed[5] = typed[5].substr(0, 79);
  std::string added;
  for (std::size_t i = 0; i < linesPerEntry; ++i) (added += storable(typed[i])) += crLf;
  const std::string cut = cutForAppend(old);
  const std::string appended = cut + added;
  const std::string disk = fuzzing::readFile(dir + "/" + name);
  check(fuzzing::directoryListing(dir) == name + "\n", "the board is the one file, under its name");

  // Whether the new entry's lines follow the old ones as whole lines.
  const bool lineStart = cut.empty() || cut.back() == '\r' || cut.back() == '\n';
  const bool reachable = cut.find('\x1a') == std::string::npos;
  const std::size_t oldLines = ReferenceText::lineCount(cut);
  if (!trim) {
    check(disk.compare(0, cut.size(), cut) == 0, "the old bytes stay, up to the byte-26 cut");
    const std::string_view tail = std::string_view(disk).substr(std::min(cut.size(), disk.size()));
    check(count(tail, '\r') == linesPerEntry && count(tail, '\n') == linesPerEntry &&
              tail.size() >= crLf.size() && tail.substr(tail.size() - crLf.size()) == crLf,
          "exactly six CR LF lines are appended");
    for (const char c : tail)
      check(c == '\r' || c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 127),
            "an appended line holds no byte below 32 nor 127");
    check(disk == appended, "the appended lines are the entry's, cut to 79 bytes");
    if (reachable && lineStart) {
      ReferenceText text(disk);
      for (std::size_t i = 0; i < oldLines; ++i) text.line(80);
      for (std::size_t i = 0; i < linesPerEntry; ++i)
        check(text.line(80) == storable(typed[i]), "the new entry lists after the old lines");
      check(text.atEnd(), "nothing lists after the new entry");
    }
  } else {
    check(disk == appended.substr(listedBytes(old)), "a trim removes the bytes listed and keeps the rest");
    if (reachable) check(disk == added, "a trim keeps just the newest entry");
  }

  // Listed again, as the next visit sees it.
  resetDoor();
  try {
    graffiti::listBoard(testing_board::visit());
  } catch (const platform::fake::ProgramExit&) {
    check(false, "listing the saved board never ends the program");
  }
  check(testing_board::visit().entriesShown == entriesOf(disk), "the saved board lists an entry per six lines");
  if (!trim && reachable && lineStart && oldLines % linesPerEntry == 0)
    check(testing_board::visit().entriesShown == static_cast<std::int32_t>(oldLines / linesPerEntry) + 1,
          "every old whole entry and the new one list");
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "no file stays open");
  return 0;
}
