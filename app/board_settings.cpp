// The board settings file.
#include "app/board_settings.h"

#include "app/visit.h"
#include "qrib/qrib.h"


namespace graffiti {
namespace {

// The runtime error of a number that is not one.
constexpr int invalidNumericFormat = 106;

// Reads the file's fields in order; the first failure stops it with its
// error number and the problem in words.
struct SettingsReader {
  qrib::TextFile& file;
  int error = 0;
  std::string problem;

  bool failed() const { return error != 0; }

  static std::string readFailure(const qrib::Error& failure) {
    return "it cannot be read (DOS error " + std::to_string(failure.exitCode()) + ")";
  }

  void fail(int number, std::int32_t line, std::string text) {
    error = number;
    problem = "line " + std::to_string(line) + ": " + text;
  }

  // A field is one 16-bit word: -32768 to 65535 are stored as their 16-bit
  // pattern (so "$FFFF" is -1, as a word written in hexadecimal means); a
  // value outside that is no number the field can hold.
  std::int16_t word() {
    if (failed()) return 0;
    const std::int32_t value = file.number();
    if (const qrib::Result<> read = file.status(); !read) {
      if (read.error().kind() == qrib::ErrorKind::badNumber)
        fail(read.error().exitCode(), file.numberLine(), "'" + file.numberText() + "' is not a number");
      else
        fail(read.error().exitCode(), file.numberLine(), readFailure(read.error()));
    } else if (value < -32768 || value > 65535) {
      fail(invalidNumericFormat, file.numberLine(),
           "'" + file.numberText() + "' is not a number from -32768 to 65535");
    }
    return failed() ? 0 : static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  }

  std::string name() {
    if (failed()) return {};
    std::string text = file.line(titleNameLength);
    if (const qrib::Result<> read = file.status(); !read)
      fail(read.error().exitCode(), file.lineNumber(), readFailure(read.error()));
    return text;
  }
};

}  // namespace

int readBoardSettings(BoardSettings& settings, std::string& problem) {
  settings = BoardSettings{};
  problem.clear();
  qrib::Result<qrib::TextFile> opened = qrib::TextFile::open(settingsFileName);
  if (!opened) return 0;
  qrib::TextFile file = std::move(opened.value());
  file.skipByteOrderMark();  // a Windows editor's mark is no number
  SettingsReader reader{file, 0, {}};
  BoardSettings loaded;
  loaded.entryColor = reader.word();
  loaded.authorColor = reader.word();
  loaded.separatorColor = reader.word();
  loaded.minSecurity = reader.word();
  loaded.ansiTitleFile = reader.name();
  loaded.asciiTitleFile = reader.name();
  const qrib::Result<> closed = file.close();
  settings = loaded;
  if (reader.failed()) {
    problem = reader.problem;
    return reader.error;
  }
  if (!closed) {
    problem = "at its end: it cannot be closed (DOS error " + std::to_string(closed.error().exitCode()) + ")";
    return closed.error().exitCode();
  }
  return 0;
}

void loadBoardSettings(Visit& visit) {
  std::string problem;
  BoardSettings loaded;
  if (const int error = readBoardSettings(loaded, problem); error != 0) {
    const std::string text = std::string(settingsFileName) + " " + problem;
    visit.door.log("settings not read: " + qrib::Door::quoted(text));
    visit.door.tellSysop("qrib: " + text + "\n");
    visit.door.fail(qrib::Error(qrib::ErrorKind::other, {}, error));
  }
  visit.settings = loaded;
}

}  // namespace graffiti
