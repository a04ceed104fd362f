// A whole remote visit with any board file and any bytes from the caller:
// the visit ends with exit code 0 (the caller's answers, or the inactivity
// limit once the caller falls silent), and the board is then either as it
// was or the old bytes (cut at a byte 26 in their last 128) plus one entry of
// six CR LF lines of storable text ending in the caller's name, or, after a
// listing of three, that with the bytes listed removed: the caller's entry
// alone when no byte 26 is left in the board. Whatever the caller sends, no line
// on the board holds a byte below 32 or 127 that the caller typed.
//
// Input: one byte of options, with timeGiven two bytes of minutes left, two
// bytes giving the board's length, the board, then the caller's bytes.
#include "app/board_file.h"
#include "app/board_settings.h"
#include "tests/support/board_visit.h"
#include "app/door_main.h"
#include "app/graffiti_entry.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/ansi.h"
#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/fake.h"
#include "reference_text.h"
#include "tests/support/door_reset.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using fuzzing::check;
using fuzzing::ReferenceText;

enum Option : unsigned {
  ansi = 1,
  noBoardFile = 2,
  answerTheProbe = 4,  // the caller's bytes come at once, so the ANSI probe sees them
  lowSecurity = 8,     // below the minimum: the caller may look but not add
  timeGiven = 16,      // two more bytes give the minutes left, as a drop file may
};

// When the title screen and the listing are over (3 s of probing, 2 s of pause).
constexpr std::int64_t afterTitleMs = 10000;
constexpr std::string_view callerName = "Joe Caller";

bool storableLines(std::string_view bytes) {
  std::size_t lines = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    if (end == std::string_view::npos || end > 79) return false;
    for (const char c : bytes.substr(0, end))
      if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    bytes.remove_prefix(end + 2);
    ++lines;
  }
  return lines == 6;
}

std::string cutForAppend(std::string_view old) {
  const std::size_t from = old.size() > 128 ? old.size() - 128 : 0;
  return std::string(old.substr(0, old.find('\x1a', from)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::scratchDirectory();
  static const std::string boardPath = fuzzing::scratchPath("Qrib.dat");
  const int freeBefore = fuzzing::lowestFreeDescriptor();

  fuzzing::Input input(data, size);
  const unsigned options = input.byte();
  std::int16_t minutesLeft = door::CallerRecord{}.minutesLeft;
  if ((options & timeGiven) != 0) {
    const unsigned first = input.byte();
    minutesLeft = static_cast<std::int16_t>(first | static_cast<unsigned>(input.byte()) << 8);
  }
  const unsigned low = input.byte();
  const std::size_t boardLength = (low | static_cast<unsigned>(input.byte()) << 8) % 2048;
  const bool hadBoard = (options & noBoardFile) == 0;
  const std::string old(hadBoard ? input.take(boardLength) : input.take(0));
  const std::string sent(input.rest());

  fuzzing::emptyDirectory(dir);
  if (hadBoard) fuzzing::writeFile(boardPath, old);

  testing_door::resetDoor();
  platform::setWindow(1, 1, 80, 23);
  door::noteDoorStartTime();
  testing_board::visit().settings = graffiti::BoardSettings{};
  testing_board::visit().entriesShown = 0;
  testing_board::visit().newEntry = graffiti::BoardEntry{};
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.userName = callerName;
    caller.firstName = "Joe";
    caller.securityLevel = (options & lowSecurity) != 0 ? -1 : 10;
    caller.minutesLeft = minutesLeft;
    caller.comPort = 1;
    caller.baudRate = 2400;
    caller.ansiEnabled = (options & ansi) != 0;
  });
  door::openPort(1);
  platform::fake::callerSendsAt((options & answerTheProbe) != 0 ? 0 : afterTitleMs, sent);

  {
    fuzzing::InScratchDirectory inside(dir);
    try {
      graffiti::runDoor(testing_board::visit());
    } catch (const platform::fake::ProgramExit& ending) {
      check(ending.code == 0, "a visit ends with exit code 0");
    }
  }
  door::closePort();
  check(fuzzing::directoryListing(dir) == (hadBoard || testing_board::visit().newEntry.author == callerName ? "Qrib.dat\n" : ""),
        "the board is the one file, and made only by a save");

  const std::string disk = fuzzing::readFile(boardPath);
  if (testing_board::visit().newEntry.author != callerName) {
    check(disk == old, "a visit that saves nothing leaves the board as it was");
  } else if (testing_board::visit().entriesShown != 3) {
    const std::string cut = cutForAppend(old);
    check(disk.compare(0, cut.size(), cut) == 0, "a save keeps the old bytes up to the byte-26 cut");
    const std::string_view added = std::string_view(disk).substr(std::min(cut.size(), disk.size()));
    check(storableLines(added), "a save adds six lines of storable text");
    check(added.substr(added.size() - callerName.size() - 2) == std::string(callerName) + "\r\n",
          "the author line is the caller's name");
  } else {
    // The listing took the board up to its end or its first byte 26.
    const std::string cut = cutForAppend(old);
    const std::size_t listed = std::min(old.find('\x1a'), old.size());
    check(disk.size() >= 2 + callerName.size() && disk.substr(disk.size() - callerName.size() - 2) == std::string(callerName) + "\r\n",
          "the trim keeps the caller's entry last");
    check(cut.compare(0, listed, old, 0, listed) == 0 && disk.compare(0, cut.size() - listed, cut, listed) == 0,
          "the trim removes the bytes listed and keeps the rest");
    if (cut.find('\x1a') == std::string::npos)
      check(ReferenceText::lineCount(disk) == 6 && storableLines(disk), "the trim leaves just the caller's entry");
  }
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "no file stays open");
  return 0;
}
