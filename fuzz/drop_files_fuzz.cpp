// Start-up over any drop file of the eight BBS types, as `qrib --check` runs
// it: a door.cfg naming the type and the scratch directory, the input as the
// drop file (for PCB split into PCBOARD.SYS and USERS). Start-up either ends
// with a setup failure (exit code 0, its message on standard error) or gives
// a record that keeps its bounds, in which the fields its format does not
// carry are as at start, and the report gives every field back.
//
// Input: one byte for the format (value % 8) and the spelling of the file's
// name (value / 8 % 3), one byte of options, for PCB two bytes giving where
// PCBOARD.SYS ends and USERS begins, then the bytes.
#include "caller_checks.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/check.h"
#include "fuzz_support.h"
#include "platform/fake.h"
#include "tests/support/door_reset.h"
#include "platform/line.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using fuzzing::check;

// Which fields a format fills; the others keep their start values.
enum Fills : unsigned { city = 1, phone = 2, errorCorrecting = 4, node = 8, aliasIsName = 16 };

struct Format {
  const char* type;
  std::array<const char*, 3> names;  // the file's name as BBSes spell it
  unsigned fills;
};

constexpr std::array<Format, 8> formats = {{
    {"GAP", {"DOOR.SYS", "door.sys", "Door.Sys"}, city | phone | errorCorrecting | node},
    {"PCB", {"PCBOARD.SYS", "pcboard.sys", "PcBoard.Sys"}, city | phone | errorCorrecting | node | aliasIsName},
    {"SF", {"SFDOORS.DAT", "sfdoors.dat", "SfDoors.Dat"}, errorCorrecting | node | aliasIsName},
    {"RBBS", {"DORINFO1.DEF", "dorinfo1.def", "Dorinfo1.Def"}, city | aliasIsName},
    {"WC", {"CALLINFO.BBS", "callinfo.bbs", "CallInfo.Bbs"}, city | phone | errorCorrecting | node | aliasIsName},
    {"TRIBBS", {"TRIBBS.SYS", "tribbs.sys", "TriBbs.Sys"}, errorCorrecting | node},
    {"WWIV", {"CHAIN.TXT", "chain.txt", "Chain.Txt"}, 0},
    {"DOOR32", {"DOOR32.SYS", "door32.sys", "Door32.Sys"}, node},
}};
constexpr std::array<const char*, 3> usersNames = {"USERS", "users", "Users"};

enum Option : unsigned {
  lowerCaseType = 1,
  trailingBackslash = 2,
  lockedRate = 4,
  noDropFile = 8,
  noUsersFile = 16,
};

void checkFills(const door::CallerRecord& r, unsigned fills) {
  const door::CallerRecord start;
  if ((fills & city) == 0) check(r.city.empty(), "a format without a city leaves it empty");
  if ((fills & phone) == 0) check(r.phoneNumber.empty(), "a format without a telephone number leaves it empty");
  if ((fills & errorCorrecting) == 0) check(r.errorCorrecting == start.errorCorrecting, "errorCorrecting as at start");
  if ((fills & node) == 0) check(r.nodeNumber == start.nodeNumber, "nodeNumber as at start");
  if ((fills & aliasIsName) != 0) check(r.alias == r.userName, "the alias is a copy of the name");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The caller's line is chosen from these; unset, every port is stdio.
  for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4"}) unsetenv(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::scratchDirectory();
  static const std::string configPath = fuzzing::scratchPath("door.cfg");
  const int freeBefore = fuzzing::lowestFreeDescriptor();

  fuzzing::Input input(data, size);
  const std::uint8_t pick = input.byte();
  const Format& format = formats[pick % formats.size()];
  const std::size_t spelling = pick / formats.size() % 3;
  const unsigned options = input.byte();
  const bool pcb = std::string_view(format.type) == "PCB";
  std::size_t split = input.rest().size();
  if (pcb) {
    const unsigned low = input.byte();
    split = (low | static_cast<unsigned>(input.byte()) << 8) % (input.size() + 1);
  }
  const std::string_view dropBytes = input.take(split);
  const std::string_view usersBytes = input.rest();

  fuzzing::emptyDirectory(dir);
  std::string type = format.type;
  if ((options & lowerCaseType) != 0)
    for (char& c : type) c = static_cast<char>(c - 'A' + 'a');
  const std::string dropDir = dir + ((options & trailingBackslash) != 0 ? "\\" : "");
  const std::string rate = (options & lockedRate) != 0 ? "19200" : "0";
  fuzzing::writeFile(configPath, type + "\r\n" + dropDir + "\r\nnot used\r\nnot used\r\n" + rate + "\r\n");
  if ((options & noDropFile) == 0) fuzzing::writeFile(dir + "/" + format.names[spelling], dropBytes);
  if (pcb && (options & noUsersFile) == 0) fuzzing::writeFile(dir + "/" + usersNames[spelling], usersBytes);

  testing_door::resetDoor();
  platform::fake::setCommandLine({configPath});
  const std::optional<std::string> checked = fuzzing::runCheckedStartup(freeBefore);
  if (!checked) return 0;
  const std::string& report = *checked;
  const door::CallerRecord& r = door::callerRecord();
  fuzzing::checkRecordBounds(r);
  checkFills(r, format.fills);
  // A directory written the Linux way gets "/", one that ends with "\\" keeps it.
  check(r.dropFileDir == dir + ((options & trailingBackslash) != 0 ? "\\" : "/"), "the drop directory ends with one separator");
  check(r.lockedRate == std::atoi(rate.c_str()), "the locked rate is the configuration's");
  check(r.irqOverride == 0 && r.doorTitle.empty(), "nothing but the reader sets the record");
  if (pcb) {
    // Fixed-width fields, trimmed of blanks; any other byte may stand in them.
    check(r.userName.size() <= 25 && r.city.size() <= 24 && r.phoneNumber.size() <= 13,
          "PCBoard fields keep their widths");
    for (const std::string* text : {&r.userName, &r.city, &r.phoneNumber})
      check(text->empty() || (text->front() != ' ' && text->back() != ' '), "PCBoard fields are trimmed of blanks");
    check(r.securityLevel >= 0 && r.securityLevel <= 255 && r.nodeNumber >= 0 && r.nodeNumber <= 255,
          "PCBoard's one-byte fields stay within a byte");
  } else {
    for (const std::string* text : {&r.userName, &r.city, &r.phoneNumber, &r.alias})
      check(!fuzzing::holdsLineBreak(*text), "a drop-file text holds no line end");
  }
  // DOOR32.SYS may name one of this process's own descriptors as its line.
  std::string line = "local";
  std::string error;
  if (r.baudRate != 0) check(platform::lineFor(r.comPort, line, error), "a report names a line that can be chosen");
  fuzzing::checkReport(report, r, line);
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "start-up leaves no file open");
  return 0;
}
