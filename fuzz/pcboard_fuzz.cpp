// The PCBoard reader with any record number and a USERS file of any size up
// to the largest record number's end (a sparse file, so it costs nothing):
// the caller's record is read exactly when it lies wholly inside the file,
// and then every field is what its bytes say; otherwise the reading message
// for USERS ends start-up with exit code 0.
//
// Input: three bytes giving the size of USERS, one signed byte moving the
// input's user bytes from the start of the caller's record, 128 bytes of
// PCBOARD.SYS (filled with blanks when the input is shorter), then the user
// bytes, written into USERS over zeros.
#include "driver/setup/caller_record.h"
#include "driver/setup/drop_readers.h"
#include "fuzz_support.h"
#include "platform/cp437.h"
#include "platform/fake.h"
#include "tests/support/door_reset.h"
#include "reference_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using fuzzing::check;

constexpr std::int64_t recordSize = 400;
// Past the end of the record of the highest number a signed 16-bit field gives.
constexpr std::int64_t largestUsersFile = 32767 * recordSize + 1;

std::string field(std::string_view record, std::size_t at, std::size_t width) {
  std::string text(record.substr(at, width));
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void expectMessage(int code, const std::string& message) {
  check(code == 0, "a PCBoard failure ends with exit code 0");
  check(platform::fake::stderrText() == platform::cp437ToLogText("\xFE" + message + "\n"),
        "a PCBoard failure gives its own message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::scratchDirectory();
  static const std::string sysPath = fuzzing::scratchPath("PCBOARD.SYS");
  static const std::string usersPath = fuzzing::scratchPath("USERS");
  const int freeBefore = fuzzing::lowestFreeDescriptor();

  fuzzing::Input input(data, size);
  std::int64_t usersSize = input.byte();
  usersSize |= std::int64_t{input.byte()} << 8;
  usersSize |= std::int64_t{input.byte()} << 16;
  usersSize %= largestUsersFile + 1;
  const auto shift = static_cast<std::int8_t>(input.byte());
  std::string sys(input.take(128));
  sys.resize(128, ' ');
  const std::string_view userBytes = input.rest();

  const auto recordNumber = static_cast<std::int16_t>(static_cast<unsigned char>(sys[23]) |
                                                       static_cast<unsigned char>(sys[24]) << 8);
  const std::int64_t recordAt = (std::int64_t{recordNumber} - 1) * recordSize;
  const std::int64_t userAt = std::max<std::int64_t>(0, std::max<std::int64_t>(0, recordAt) + shift);

  fuzzing::writeFile(sysPath, sys);
  const int fd = open(usersPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0 && ftruncate(fd, usersSize) == 0, "USERS can be made");
  check(pwrite(fd, userBytes.data(), userBytes.size(), userAt) == static_cast<ssize_t>(userBytes.size()),
        "USERS takes the user bytes");
  close(fd);
  const std::int64_t fileSize = std::max<std::int64_t>(usersSize, userAt + static_cast<std::int64_t>(userBytes.size()));

  testing_door::resetDoor();
  testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.dropFileDir = dir + "\\"; });
  // Messages name the directory as the sysop wrote it.
  const std::string shownDir = door::callerRecord().dropFileDir;

  const bool readable = recordNumber >= 1 && recordAt + recordSize <= fileSize;
  // The caller's record as the file holds it: zeros but where the user bytes went.
  std::string user(static_cast<std::size_t>(recordSize), '\0');
  for (std::int64_t i = 0; readable && i < recordSize; ++i) {
    const std::int64_t from = recordAt + i - userAt;
    if (from >= 0 && from < static_cast<std::int64_t>(userBytes.size()))
      user[static_cast<std::size_t>(i)] = userBytes[static_cast<std::size_t>(from)];
  }
  const auto port = static_cast<std::int16_t>(static_cast<unsigned char>(sys[125]) - '0');
  const std::int32_t rate = port == 0 ? 0 : fuzzing::referenceWholeNumber(field(sys, 18, 5));

  try {
    door::readPcboardSys();
  } catch (const platform::fake::ProgramExit& ending) {
    if (!readable)
      expectMessage(ending.code, " ERROR reading from file: " + shownDir + "USERS!");
    else
      expectMessage(ending.code, " ERROR: Drop file names serial port " + std::to_string(port) +
                                     ", which this door cannot open!");
    check(readable ? (port < 0 || port > 4) && rate != 0 : true, "only an unusable port refuses a readable record");
    check(fuzzing::lowestFreeDescriptor() == freeBefore, "a failure leaves no file open");
    return 0;
  }
  check(readable, "a record not wholly in USERS is never taken");
  const door::CallerRecord& r = door::callerRecord();
  check(r.comPort == port && r.baudRate == rate, "the port and rate are PCBOARD.SYS's");
  check(r.errorCorrecting == (sys[10] == '1' ? 1 : 0) && r.ansiEnabled == (sys[11] == 'Y' ? 1 : 0), "the flags");
  check(r.nodeNumber == static_cast<unsigned char>(sys[111]), "the node number");
  check(r.minutesLeft == static_cast<std::int16_t>(static_cast<unsigned char>(sys[109]) |
                                                   static_cast<unsigned char>(sys[110]) << 8),
        "the minutes left");
  check(r.userName == field(sys, 84, 25) && r.alias == r.userName, "the name, and the alias a copy of it");
  check(r.city == field(user, 25, 24) && r.phoneNumber == field(user, 61, 13), "the city and telephone of the record");
  check(r.securityLevel == static_cast<unsigned char>(user[107]), "the security level of the record");
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "the reader leaves no file open");
  return 0;
}
