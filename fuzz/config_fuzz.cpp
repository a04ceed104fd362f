// Start-up from any door.cfg, any command line, any keys at the local logon
// and any DOOR_COMn setting, as `qrib --check` runs it. The directory it names is looked up
// beside door.cfg, where a sound drop file of every type waits. Start-up
// either ends with a setup failure (exit code 0, its message on standard
// error) or gives a record that keeps its bounds; a local logon gives a name
// of typed characters and leaves the rest as at start; the report gives
// every field back, and the caller's line as the setting names it, in a
// report that is UTF-8 whatever the setting's bytes.
//
// Input: one byte of options, one byte giving the length of a second
// parameter, that parameter, one byte giving the number of keys, the keys,
// one byte giving the length of the DOOR_COMn value plus one (0: not set),
// the value, then door.cfg's bytes. Inputs whose door.cfg holds a path separator are
// passed over, so that no path leaves the scratch directory.
#include "caller_checks.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/check.h"
#include "fuzz_support.h"
#include "platform/fake.h"
#include "tests/support/door_reset.h"
#include "platform/line.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzzing::check;

enum Option : unsigned {
  parametersMask = 3,  // 0: none, 1: door.cfg, 2: door.cfg /L, 3: door.cfg and the input's parameter
  headless = 4,
  smallL = 8,  // "/l" in place of "/L"
};

std::string dosLines(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) (bytes += line) += "\r\n";
  return bytes;
}

std::string numberedLines(int count, int from = 1) {
  std::string bytes;
  for (int line = from; line <= count; ++line) bytes += std::to_string(line) + "\r\n";
  return bytes;
}

std::string pcboardSys() {
  std::string r(128, ' ');
  r.replace(10, 2, "1Y");
  r.replace(18, 5, " 2400");
  r[23] = 1;  // the first record of USERS
  r[24] = 0;
  r.replace(84, 8, "JOHN DOE");
  r[109] = 45;
  r[110] = 0;
  r[111] = 2;
  r[125] = '1';
  return r;
}

// A sound drop file of each type, in a directory door.cfg may name.
void writeDropFiles(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  fuzzing::writeFile(dir + "/DOOR.SYS", dosLines({"COM1:", "2400", "8", "3", "N", "Y", "Y", "Y", "C:\\BBS", "John Doe",
                                                   "Springfield", "555-1234", "555-9999", "SECRET", "100", "12",
                                                   "01/01/99", "3600", "45", "GR"}));
  fuzzing::writeFile(dir + "/DORINFO1.DEF", dosLines({"THE BBS", "SYSOP", "NAME", "COM2", "9600 BAUD,N,8,1", "0",
                                                       "JOHN", "DOE", "Springfield", "1", "50", "30"}));
  fuzzing::writeFile(dir + "/CALLINFO.BBS", dosLines({"Jane Roe", "3", "Shelbyville", "20", "25", "COLOR"}));
  fuzzing::writeFile(dir + "/SFDOORS.DAT", dosLines({"7", "Sam Fox", "Sam", "Fox", "14400", "3", "50"}));
  fuzzing::writeFile(dir + "/CHAIN.TXT", numberedLines(21));
  fuzzing::writeFile(dir + "/TRIBBS.SYS", dosLines({"7", "Tina Tri", "x", "30", "x", "Y", "40"}));
  fuzzing::writeFile(dir + "/PCBOARD.SYS", pcboardSys());
  std::string user(400, ' ');
  user.replace(25, 11, "SPRINGFIELD");
  user[107] = 100;
  fuzzing::writeFile(dir + "/USERS", user);
}

const std::string& workDirectory() {
  static const std::string* const dir = [] {
    auto* path = new std::string(fuzzing::scratchPath("work"));
    writeDropFiles(*path);
    writeDropFiles(*path + "/bbs");
    return path;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every drive letter is the scratch directory; every port is stdio.
  for (char drive = 'A'; drive <= 'Z'; ++drive)
    setenv((std::string("DOOR_DRIVE_") + drive).c_str(), workDirectory().c_str(), 1);
  for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4"}) unsetenv(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = workDirectory();
  static const std::string configPath = dir + "/door.cfg";
  fuzzing::Input input(data, size);
  const unsigned options = input.byte();
  const std::string second(input.take(input.byte() % 16));
  const std::string keys(input.take(input.byte()));
  const std::size_t settingLength = input.byte();
  // Environment values end at a zero byte.
  std::string setting(input.take(settingLength == 0 ? 0 : (settingLength - 1) % 32));
  setting = setting.substr(0, setting.find('\0'));
  const std::string_view config = input.rest();
  if (config.find_first_of("/\\") != std::string_view::npos) return 0;
  const int freeBefore = fuzzing::lowestFreeDescriptor();
  fuzzing::writeFile(configPath, config);

  std::vector<std::string> parameters;
  const unsigned chosen = options & parametersMask;
  if (chosen >= 1) parameters.emplace_back("door.cfg");
  if (chosen == 2) parameters.emplace_back((options & smallL) != 0 ? "/l" : "/L");
  // A second parameter beginning with "--" is an option of the command line,
  // whose own tests cover it (a malformed one ends with exit code 2).
  if (chosen == 3 && second.starts_with("--")) return 0;
  if (chosen == 3) parameters.push_back(second);
  const bool localLogon = chosen == 2 || (chosen == 3 && (second == "/L" || second == "/l"));

  for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4"}) {
    if (settingLength == 0)
      unsetenv(name);
    else
      setenv(name, setting.c_str(), 1);
  }

  testing_door::resetDoor();
  platform::fake::setCommandLine(parameters);
  platform::fake::setSysopTerminal((options & headless) == 0);
  // Whatever the keys were, "AA" and Enter end the name: the first A may be
  // taken as the second half of an extended key, the second never.
  platform::fake::pressText(keys + "AA\r");

  std::optional<std::string> checked;
  {
    fuzzing::InScratchDirectory inside(dir);
    checked = fuzzing::runCheckedStartup(freeBefore);
  }
  if (!checked) return 0;
  const std::string& report = *checked;
  const door::CallerRecord& r = door::callerRecord();
  fuzzing::checkRecordBounds(r);
  if (localLogon) {
    check(!r.userName.empty(), "a local logon gives a name");
    for (const char c : r.userName) check(static_cast<unsigned char>(c) >= 32, "a typed name holds no control key");
    const door::CallerRecord start;
    check(r.ansiEnabled == start.ansiEnabled && r.securityLevel == start.securityLevel && r.baudRate == 0 &&
              r.minutesLeft == start.minutesLeft && r.nodeNumber == start.nodeNumber && r.comPort == 0 &&
              r.city.empty() && r.phoneNumber.empty() && r.alias.empty(),
          "a local logon leaves the rest of the record as at start");
  } else {
    // "\\" after a DOS directory; a drop setting's path keeps its own separator.
    check(!r.dropFileDir.empty() && (r.dropFileDir.back() == '\\' || r.dropFileDir.back() == '/'),
          "a drop file is read from a directory ending in a separator");
  }
  std::string line = "local";
  std::string error;
  if (r.baudRate != 0)
    check(platform::lineFor(r.comPort, line, error), "a report names a line that can be chosen");
  fuzzing::checkReport(report, r, line);
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "start-up leaves no file open");
  return 0;
}
