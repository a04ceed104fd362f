// The board settings file.
#include "app/board_settings.h"

#include "qrib/door.h"

namespace qrib {

BoardSettings boardSettings;

namespace {

// Reads the file's fields in order; the first failure stops it with its DOS
// error number and the problem in words.
struct SettingsReader {
  door::TextFile file;
  int error = 0;
  std::string problem;

  bool failed() const { return error != 0; }

  std::string readFailure() const { return "it cannot be read (DOS error " + std::to_string(file.error) + ")"; }

  void fail(int number, std::string text) {
    error = number;
    problem = "line " + std::to_string(file.numberLine) + ": " + text;
  }

  // A field is one 16-bit word: -32768 to 65535 are stored as their 16-bit
  // pattern (so "$FFFF" is -1, as a word written in hexadecimal means); a
  // value outside that is no number the field can hold.
  std::int16_t word() {
    if (failed()) return 0;
    const std::int32_t value = door::readNumber(file);
    if (file.error == platform::dosError::invalidNumericFormat) {
      fail(file.error, "'" + file.numberText + "' is not a number");
    } else if (door::textFileFailed(file)) {
      fail(file.error, readFailure());
    } else if (value < -32768 || value > 65535) {
      fail(platform::dosError::invalidNumericFormat,
           "'" + file.numberText + "' is not a number from -32768 to 65535");
    }
    return failed() ? 0 : static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }

  std::string name() {
    if (failed()) return {};
    std::string text = door::readTextLine(file, titleNameLength);
    if (door::textFileFailed(file)) {
      file.numberLine = file.line;
      fail(file.error, readFailure());
    }
    return text;
  }
};

}  // namespace

int readBoardSettings(BoardSettings& settings, std::string& problem) {
  settings = BoardSettings{};
  problem.clear();
  SettingsReader reader;
  if (door::openTextFile(reader.file, settingsFileName) != 0) return 0;
  door::skipByteOrderMark(reader.file);  // a Windows editor's mark is no number
  BoardSettings loaded;
  loaded.entryColor = reader.word();
  loaded.authorColor = reader.word();
  loaded.separatorColor = reader.word();
  loaded.minSecurity = reader.word();
  loaded.ansiTitleFile = reader.name();
  loaded.asciiTitleFile = reader.name();
  const int closed = door::closeTextFile(reader.file);
  settings = loaded;
  if (reader.failed()) {
    problem = reader.problem;
    return reader.error;
  }
  if (closed != 0) problem = "at its end: it cannot be closed (DOS error " + std::to_string(closed) + ")";
  return closed;
}

void loadBoardSettings() {
  std::string problem;
  BoardSettings loaded;
  if (const int error = readBoardSettings(loaded, problem); error != 0) {
    const std::string text = std::string(settingsFileName) + " " + problem;
    door::logEvent("settings not read: " + door::logQuoted(text));
    platform::reportToStderr("qrib: " + text + "\n");
    platform::runtimeError(error);
  }
  boardSettings = loaded;
}

}  // namespace qrib
