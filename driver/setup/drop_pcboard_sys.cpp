// PCBOARD.SYS and the USERS file (BBS type PCB): fixed-layout records,
// little-endian, text fields padded with blanks.
#include "driver/setup/caller_record.h"
#include "driver/setup/drop_file.h"
#include "driver/setup/drop_readers.h"
#include "driver/setup/strings.h"
#include "driver/setup/text_file.h"
#include "platform/files.h"

#include <array>
#include <cstdint>
#include <string>

namespace door {
namespace {

// The part of PCBOARD.SYS that is read, and one record of USERS.
inline constexpr std::size_t pcboardRecordSize = 128;
inline constexpr std::size_t usersRecordSize = 400;

// Offsets and widths in PCBOARD.SYS.
constexpr std::size_t errorCorrectingAt = 10;  // "1" when error-correcting
constexpr std::size_t ansiAt = 11;             // "Y" for ANSI
constexpr std::size_t rateAt = 18, rateWidth = 5;
constexpr std::size_t userRecordAt = 23;       // signed 16-bit, counted from 1
constexpr std::size_t nameAt = 84, nameWidth = 25;
constexpr std::size_t minutesAt = 109;         // signed 16-bit
constexpr std::size_t nodeAt = 111;            // unsigned byte
constexpr std::size_t portAt = 125;            // "0" to "4"

// Offsets and widths in a USERS record.
constexpr std::size_t cityAt = 25, cityWidth = 24;
constexpr std::size_t phoneAt = 61, phoneWidth = 13;
constexpr std::size_t securityAt = 107;        // unsigned byte

constexpr DropFileTexts pcboardTexts{"PCBOARD.SYS"};
constexpr DropFileTexts usersTexts{"USERS"};

template <std::size_t n>
using Record = std::array<unsigned char, n>;

template <std::size_t n>
std::string textAt(const Record<n>& record, std::size_t at, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(record.data() + at), width);
  trimBlanks(text);
  return text;
}

template <std::size_t n>
std::int16_t int16At(const Record<n>& record, std::size_t at) {
  return static_cast<std::int16_t>(record[at] | record[at + 1] << 8);
}

// Opens the file for reading only: the door never writes either file (the
// BBS keeps the USERS record up to date itself).
template <std::size_t n>
bool readRecord(std::string_view path, std::int64_t offset, Record<n>& record, bool& opened) {
  int fd = -1;
  opened = platform::openFile(path, platform::OpenMode::read, fd) == 0;
  if (!opened) return false;
  std::size_t have = 0;
  bool ok = offset >= 0;
  while (ok && have < n) {
    std::size_t got = 0;
    ok = platform::readFileAt(fd, offset + static_cast<std::int64_t>(have), record.data() + have, n - have, got) == 0 &&
         got > 0;
    have += got;
  }
  const bool closed = platform::closeFile(fd) == 0;
  return ok && closed;
}

}  // namespace

void readPcboardSys() {
  const std::string pcboardPath = dropFilePath("pcboard.sys");
  const std::string usersPath = dropFilePath("USERS");
  // Both files are tested before either is opened.
  requireDropFile(pcboardPath, pcboardTexts);
  requireDropFile(usersPath, usersTexts);

  bool opened = false;
  Record<pcboardRecordSize> sys{};
  if (!readRecord(pcboardPath, 0, sys, opened)) {
    if (!opened) dropFileOpenFailed(pcboardTexts);
    dropFileReadFailed(pcboardTexts);  // shorter than a record, or a read or close error
  }

  // Record n of USERS begins at byte (n - 1) * 400; 0 or less is no record.
  Record<usersRecordSize> user{};
  const std::int64_t recordNumber = int16At(sys, userRecordAt);
  const std::int64_t offset = (recordNumber - 1) * static_cast<std::int64_t>(usersRecordSize);
  if (!readRecord(dropFilePath("users"), offset, user, opened)) {
    if (!opened) dropFileOpenFailed(usersTexts);
    dropFileReadFailed(usersTexts);
  }

  // Nothing is filled before both records are read.
  caller().comPort = static_cast<std::int16_t>(sys[portAt] - '0');
  caller().errorCorrecting = sys[errorCorrectingAt] == '1';
  caller().nodeNumber = sys[nodeAt];
  caller().baudRate = wholeNumber(textAt(sys, rateAt, rateWidth));
  caller().userName = textAt(sys, nameAt, nameWidth);
  caller().alias = caller().userName;
  caller().city = textAt(user, cityAt, cityWidth);
  caller().ansiEnabled = sys[ansiAt] == 'Y';
  caller().securityLevel = user[securityAt];
  caller().minutesLeft = int16At(sys, minutesAt);
  caller().phoneNumber = textAt(user, phoneAt, phoneWidth);
  finishDropFile();
}

}  // namespace door
