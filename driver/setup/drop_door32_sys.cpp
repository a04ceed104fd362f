// DOOR32.SYS (BBS type DOOR32): eleven lines, as 32-bit BBSes and every Linux
// BBS that hands a door a socket write it:
//   1 comm type (0 local, 1 serial, 2 telnet)   7 alias
//   2 comm or socket handle                     8 security level
//   3 baud rate                                 9 minutes left
//   4 BBS software name and version            10 emulation (0 ASCII, else ANSI-capable)
//   5 user record number                       11 node number
//   6 real name
// Lines 1 and 2 are kept for the line choice, which trusts them only as far
// as the process's descriptors agree. The visit is remote exactly when the
// rate is not 0, whatever the comm type says (WWIV writes 0 for every line).
#include "driver/setup/caller_record.h"
#include "driver/setup/drop_file.h"
#include "driver/setup/drop_readers.h"
#include "driver/setup/text_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace door {
namespace {

constexpr DropFileTexts door32Texts{"DOOR32.SYS"};

// A number on a line of its own: the first word of the line, by the number
// rule. Unlike the other readers' numbers, an empty line is 0 and does not
// take the next line's number, so that one line a BBS leaves empty does not
// shift every field after it.
std::int32_t lineNumber(TextFile& file, bool& malformed) {
  const std::string text = readTextLine(file);
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  std::size_t end = start;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
  if (start == end) return 0;
  std::int32_t value = 0;
  if (end - start > maxNumberLength || !parseNumber(std::string_view(text).substr(start, end - start), value)) {
    malformed = true;
    return 0;
  }
  return value;
}

// Some BBSes write a cap rather than a budget (546, 32767) and some write
// more than 16 bits: the time is kept within what the time accounting counts.
std::int16_t minutesWithinRange(std::int32_t minutes) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

void readDoor32Sys() {
  requireDropFile(dropFilePath("door32.sys"), door32Texts);
  TextFile file;
  if (openTextFile(file, dropFilePath("door32.sys")) != 0) dropFileOpenFailed(door32Texts);
  bool malformed = false;
  const std::int32_t commType = lineNumber(file, malformed);
  const std::int32_t handle = lineNumber(file, malformed);
  const std::int32_t rate = lineNumber(file, malformed);
  readTextLine(file);  // 4: the BBS software
  readTextLine(file);  // 5: the user record number
  // A file that ends before line 6 names no caller at all.
  const bool nameMissing = atEndOfText(file);
  caller().userName = readTextLine(file);
  caller().alias = readTextLine(file);
  const std::int32_t security = lineNumber(file, malformed);
  const std::int32_t minutes = lineNumber(file, malformed);
  const std::int32_t emulation = lineNumber(file, malformed);
  const std::int32_t node = lineNumber(file, malformed);
  const bool failed = textFileFailed(file) || malformed || nameMissing;
  const int closeError = closeTextFile(file);
  if (failed || closeError != 0) dropFileReadFailed(door32Texts);

  // A 16-bit field keeps the low 16 bits, as in every other reader.
  caller().commType = static_cast<std::int16_t>(commType);
  caller().commHandle = handle;
  caller().baudRate = rate;
  caller().securityLevel = static_cast<std::int16_t>(security);
  caller().minutesLeft = minutesWithinRange(minutes);
  caller().ansiEnabled = emulation != 0;
  caller().nodeNumber = static_cast<std::int16_t>(node);
  // COM1 for a remote visit, so that $DOOR_COM1 applies as for DOOR.SYS.
  caller().comPort = rate != 0 ? 1 : 0;
  finishDropFile();
}

}  // namespace door
