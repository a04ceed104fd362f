// The board settings file.
#include "app/board_settings.h"

#include "qrib/door.h"

namespace qrib {

BoardSettings boardSettings;

namespace {

[[noreturn]] void failOn(door::TextFile& file, int error) {
  if (file.fd >= 0) door::closeTextFile(file);
  platform::runtimeError(error, "reading", settingsFileName);
}

// A field is one 16-bit word: -32768 to 65535 are stored as their 16-bit
// pattern (so "$FFFF" is -1, as a word written in hexadecimal means); a value
// outside that is no number the field can hold.
std::int16_t readWord(door::TextFile& file) {
  const std::int32_t value = door::readNumber(file);
  if (door::textFileFailed(file)) failOn(file, file.error);
  if (value < -32768 || value > 65535) failOn(file, platform::dosError::invalidNumericFormat);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

std::string readName(door::TextFile& file) {
  std::string name = door::readTextLine(file, titleNameLength);
  if (door::textFileFailed(file)) failOn(file, file.error);
  return name;
}

}  // namespace

void loadBoardSettings() {
  door::TextFile file;
  if (door::openTextFile(file, settingsFileName) != 0) {
    boardSettings = BoardSettings{};
    return;
  }
  door::skipByteOrderMark(file);
  BoardSettings loaded;
  loaded.entryColor = readWord(file);
  loaded.authorColor = readWord(file);
  loaded.separatorColor = readWord(file);
  loaded.minSecurity = readWord(file);
  loaded.ansiTitleFile = readName(file);
  loaded.asciiTitleFile = readName(file);
  if (const int error = door::closeTextFile(file); error != 0) platform::runtimeError(error, "closing", settingsFileName);
  boardSettings = loaded;
}

}  // namespace qrib
