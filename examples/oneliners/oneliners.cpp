// One-liners: shows the last lines callers left on the wall, and lets the
// caller add one.
//
//   oneliners CONFIG [/L]    (the same door.cfg a Qrib door reads)
//   oneliners --wall FILE    (the wall, ONELINER.TXT by default)
#include <qrib/qrib.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::size_t shownLines = 12;
constexpr std::size_t lineLength = 60;

// The last shownLines lines of the wall; none when there is no wall yet.
std::vector<std::string> lastLines(qrib::Door& door, const std::string& wall) {
  std::vector<std::string> lines;
  auto file = qrib::TextFile::open(wall);
  if (!file) {
    if (file.error().kind() != qrib::ErrorKind::notFound) door.fail(file.error(), "reading", wall);
    return lines;
  }
  while (!file->atEnd()) {
    lines.push_back(file->line());
    if (lines.size() > shownLines) lines.erase(lines.begin());
  }
  return lines;
}

void addLine(qrib::Door& door, const std::string& wall, const std::string& text) {
  auto file = door.openShared(wall, qrib::Lock::exclusive, 10s);
  if (!file) door.fail(file.error(), "opening", wall);
  if (auto added = file->append(text + "  -- " + door.caller().name + "\r\n"); !added)
    door.fail(added.error(), "writing", wall);
  door.log("one-liner added: " + qrib::Door::quoted(text));
}

}  // namespace

int main(int argc, char** argv) {
  qrib::Door door(argc, argv,
                  {.name = "oneliners",
                   .version = "1.0",
                   .title = "One-liners",
                   .summary = "One-liners: the last lines callers left on the wall, and one more.",
                   .settings = {{"wall", "", "ONELINER.TXT", "the file the one-liners are kept in"}}});
  const std::string wall = door.setting("wall");

  door.clearScreen();
  door.color(qrib::Color::yellow);
  door.writeLine("═══ One-liners ═══");
  door.color(qrib::Color::lightGray);
  for (const std::string& line : lastLines(door, wall)) door.writeLineCp437(line);
  door.writeLine();

  door.activity("asking for a one-liner");
  door.color(qrib::Color::lightCyan);
  door.write("Add a one-liner? [Y/N] ");
  if (qrib::upperCase(door.readKey()) != 'Y') {
    door.writeLine();
    door.writeLine("Salut, à bientôt!");
    return 0;
  }
  door.writeLine();
  door.write("» ");
  const std::string text = door.readLineCp437(lineLength);
  if (!text.empty()) addLine(door, wall, text);
  door.writeLine("Thanks: it is on the wall.");
  door.wait(1s);
}
