// A title screen of any bytes shown to a remote caller who answers the
// more-prompt with any keys: for a caller without ANSI the line carries
// exactly every line of the file (by the reading rules, at most 255 bytes)
// with CR LF, and the more-prompt after every 24 lines until the caller
// stops or goes nonstop; with ANSI every line still arrives, in order. A
// caller who falls silent at the prompt ends the visit with exit code 0.
//
// Input: one byte of options, one byte giving the number of the caller's
// keys, the keys, then the file's bytes.
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"
#include "driver/term/ansi.h"
#include "driver/term/file_display.h"
#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/fake.h"
#include "reference_text.h"
#include "tests/support/door_reset.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzzing::check;

enum Option : unsigned { pausing = 1, ansi = 2 };

constexpr int linesPerPage = 24;
constexpr std::string_view morePrompt = "<S>top, <N>onstop, <ENTER> to continue";

struct Expected {
  std::string wire;
  bool waitsForKey = false;  // the keys ran out at a more-prompt
  std::vector<std::string> lines;
};

Expected expectedShow(std::string_view file, std::string_view keys, bool withPause) {
  Expected out;
  fuzzing::ReferenceText text(file);
  int count = 0;
  bool nonstop = false;
  do {
    const std::string line = text.line(255);
    out.lines.push_back(line);
    out.wire += line + "\r\n";
    if (!withPause || ++count != linesPerPage || nonstop) continue;
    count = 0;
    out.wire += morePrompt;
    char key = 0;
    while (key != 'S' && key != 'N' && key != '\r') {
      if (keys.empty()) {
        out.waitsForKey = true;
        return out;
      }
      key = keys.front();
      if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
      keys.remove_prefix(1);
    }
    if (key == 'S') return out;
    if (key == 'N') nonstop = true;
    for (std::size_t i = 0; i < morePrompt.size(); ++i) out.wire += "\b \b";
  } while (!text.atEnd());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::scratchPath("title.ans");
  const int freeBefore = fuzzing::lowestFreeDescriptor();
  fuzzing::Input input(data, size);
  const unsigned options = input.byte();
  const std::string keys(input.take(input.byte()));
  const std::string_view file = input.rest();
  fuzzing::writeFile(path, file);

  testing_door::resetDoor();
  platform::setWindow(1, 1, 80, 23);
  door::noteDoorStartTime();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) {
    caller.comPort = 1;
    caller.baudRate = 2400;
    caller.ansiEnabled = (options & ansi) != 0;
  });
  door::openPort(1);
  platform::fake::callerSends(keys);

  const bool withPause = (options & pausing) != 0;
  const Expected expected = expectedShow(file, keys, withPause);
  bool ended = false;
  try {
    door::showFile(path, withPause);
  } catch (const platform::fake::ProgramExit& ending) {
    check(ending.code == 0, "a silent caller ends the visit with exit code 0");
    ended = true;
  }
  const std::string wire = platform::fake::takeLineSent();
  door::closePort();
  check(ended == expected.waitsForKey, "showing ends the visit only when the caller falls silent at a prompt");
  if ((options & ansi) == 0) {
    if (ended)
      check(wire.compare(0, expected.wire.size(), expected.wire) == 0, "the caller gets every line up to the prompt");
    else
      check(wire == expected.wire, "the caller gets every line and the prompts, nothing else");
  } else {
    std::size_t at = 0;
    for (const std::string& line : expected.lines) {
      at = wire.find(line, at);
      check(at != std::string::npos, "every line reaches an ANSI caller, in order");
      at += line.size();
    }
  }
  // An ending at the prompt ends the process, which closes the file; only
  // the fake's exit path, a throw, leaves it open (the lowest descriptor,
  // the one free before), so it is closed here.
  if (ended && fuzzing::lowestFreeDescriptor() != freeBefore) close(freeBefore);
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "no file stays open");
  return 0;
}
