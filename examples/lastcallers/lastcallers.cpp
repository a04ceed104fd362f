// Last callers: notes the caller's name and the time in LASTCALL.TXT of the
// door's directory, shows the last ten callers, and ends.
//
//   lastcallers CONFIG [/L]    (the same door.cfg a Qrib door reads)
#include <qrib/qrib.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* listName = "LASTCALL.TXT";
constexpr std::size_t shownCallers = 10;

std::string timeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (char c : bytes) {
    if (c == '\n') lines.emplace_back();
    else if (c != '\r') lines.back() += c;
  }
  lines.pop_back();
  return lines;
}

// Appends this caller and reads the list back under its lock, so two nodes
// never interleave their lines or read half of one. The lock goes with the
// file, at the return.
std::vector<std::string> noteAndReadCallers(qrib::Door& door) {
  auto list = door.openShared(listName, qrib::Lock::exclusive, 10s);
  if (!list) door.fail(list.error(), "opening", listName);
  if (auto added = list->append(door.caller().name + "  " + timeNow() + "\r\n"); !added)
    door.fail(added.error(), "writing", listName);
  auto size = list->size();
  if (!size) door.fail(size.error(), "reading", listName);
  auto bytes = list->readAt(0, static_cast<std::size_t>(*size));
  if (!bytes) door.fail(bytes.error(), "reading", listName);
  return linesOf(*bytes);
}

}  // namespace

int main(int argc, char** argv) {
  qrib::Door door(argc, argv, {.name = "lastcallers", .version = "1.1", .title = "Last Callers",
                               .summary = "Last callers: notes each caller in LASTCALL.TXT and shows the last ten."});
  const std::vector<std::string> lines = noteAndReadCallers(door);

  door.clearScreen();
  door.color(qrib::Color::yellow);
  door.writeLine("The last callers");
  door.writeLine();
  door.color(qrib::Color::lightGray);
  const std::size_t first = lines.size() > shownCallers ? lines.size() - shownCallers : 0;
  for (std::size_t i = first; i < lines.size(); ++i) door.writeLineCp437(lines[i]);
  door.wait(1500ms);
}
