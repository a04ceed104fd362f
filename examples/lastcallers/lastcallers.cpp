// Last callers: notes the caller's name and the time in LASTCALL.TXT of the
// working directory, shows the last callers, and ends.
//
//   lastcallers CONFIG [PARAM2]    (the same door.cfg a Qrib door reads)
#include <qrib/door.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr const char* logName = "LASTCALL.TXT";
// As many as fit on a 24-line screen under the heading.
constexpr std::size_t shownCallers = 10;
// Colours of the heading and the lines (CGA numbers).
constexpr int headingColor = 14;
constexpr int lineColor = 7;
// Long enough to read the list before the BBS takes the line back.
constexpr int readingPauseMs = 1500;

std::string timeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Appends this caller under the file's lock and returns every line the file
// holds then, so two nodes never interleave their lines or read half of one.
std::vector<std::string> noteAndReadCallers(const std::string& entry) {
  int fd = -1;
  if (const int error = platform::openLockedForAppend(logName, fd); error != 0) platform::runtimeError(error);
  platform::writeFile(fd, entry);
  std::int64_t size = 0;
  platform::fileSize(fd, size);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  platform::readFileAt(fd, 0, bytes.data(), bytes.size(), got);
  bytes.resize(got);
  platform::closeFile(fd);
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProcess(argc, argv);
  door::driverStartup();
  const std::vector<std::string> lines = noteAndReadCallers(door::callerRecord().userName + "  " + timeNow() + "\r\n");
  door::clearScreen();
  door::setColor(headingColor, 0);
  door::writeLine("The last callers");
  door::writeLine("");
  door::setColor(lineColor, 0);
  const std::size_t first = lines.size() > shownCallers ? lines.size() - shownCallers : 0;
  for (std::size_t i = first; i < lines.size(); ++i) door::writeLine(lines[i]);
  platform::pauseMs(readingPauseMs);
  door::noteEnding("list shown");
  platform::exitProgram(0);
}
