// Text the interpreter holds back from the local screen, and the lines it
// passes over because they would scroll away unseen, against the same text
// shown a byte at a time: the whole screen (status rows included), the
// cursor, the attribute, the window, the pending sequence, the saved cursor
// and the bells agree at every moment the console is looked at and at the
// end, however the text is cut into writes, and for lines written as the
// driver writes them (a line, its end and its colours at once) against the
// same bytes a byte at a time. A table of cases, then streams made at random
// from the same parts.
#include "door_fixture.h"
#include "driver/term/output.h"
#include "driver/term/term_state.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace testing_door;

const std::string E = "\x1b";

// What a watcher or the sysop's screen could see, and the state that shapes
// what later text does.
struct Look {
  std::array<std::uint8_t, platform::screenBytes> cells{};
  int column = 0, row = 0;
  std::uint8_t attribute = 0, attributeAfterText = 0;
  std::array<int, 4> window{};
  std::string sequence;
  std::int16_t savedRow = 0, savedColumn = 0;
  int bells = 0;
  bool operator==(const Look&) const = default;
};

Look look() {
  Look seen;
  seen.attributeAfterText = door::ansiAttribute();
  std::memcpy(seen.cells.data(), platform::videoMemory(), seen.cells.size());
  seen.column = platform::cursorColumn();
  seen.row = platform::cursorRow();
  seen.attribute = platform::textAttribute();
  seen.window = {platform::windowLeft(), platform::windowTop(), platform::windowRight(), platform::windowBottom()};
  seen.sequence = door::ansiSequence();
  seen.savedRow = door::termState().savedCursorRow;
  seen.savedColumn = door::termState().savedCursorColumn;
  seen.bells = platform::fake::bells();
  return seen;
}

struct Step {
  enum Kind { Text, Colour, Line, LookAtScreen, StatusRows } kind;
  std::string text = {};
  int attribute = 0;
  bool colours = false;  // a Line to a caller with colours
};

Step text(std::string bytes) { return {Step::Text, std::move(bytes)}; }
// A line as writeLine writes it.
Step line(std::string bytes, bool colours = true) { return {Step::Line, std::move(bytes), 0, colours}; }
Step colour(int attribute) { return {Step::Colour, {}, attribute}; }
const Step lookAtScreen{Step::LookAtScreen};
const Step statusRows{Step::StatusRows};

struct Window {
  int left = 1, top = 1, right = 80, bottom = 23;  // the door's output window
  bool isTheDoors() const { return left == 1 && top == 1 && right == 80 && bottom == 23; }
};

// The looks of one run: shown a byte at a time, or written as the driver
// writes (whole texts, colours set at once).
std::vector<Look> run(const Window& window, const std::vector<Step>& steps, bool byteAtATime) {
  resetDoor();
  platform::setTextAttribute(0x1E);
  platform::clearWindow();  // cells that differ from what the text writes
  platform::setWindow(window.left, window.top, window.right, window.bottom);
  std::vector<Look> looks;
  auto feed = [&](const std::string& bytes) {
    if (!byteAtATime) return door::ansiPutText(bytes);
    for (const char byte : bytes) door::ansiPutChar(static_cast<std::uint8_t>(byte));
  };
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Text:
        feed(step.text);
        break;
      case Step::Colour:
        // Read from the idle state, the colour sequence leaves exactly its
        // attribute, so a byte at a time it is the reference.
        if (byteAtATime)
          feed(door::colorSequence(step.attribute));
        else
          door::setLocalColor(step.attribute & 0x0F, step.attribute >> 4);
        break;
      case Step::Line:
        // Byte by byte: the text, then with colours the normal colour, the
        // line end and the colour the text left, each as its sequence.
        if (byteAtATime) {
          feed(step.text);
          const std::uint8_t left = door::ansiAttribute();
          if (step.colours) feed(door::colorSequence(0x07));
          feed("\r\n");
          if (step.colours) feed(door::colorSequence(left));
        } else {
          testing_door::arrangeCaller([&](door::CallerRecord& caller) { caller.ansiEnabled = step.colours; });
          door::writeLine(step.text);
        }
        break;
      case Step::LookAtScreen:
        looks.push_back(look());
        break;
      case Step::StatusRows:
        door::drawStatusLine(true);
        break;
    }
  }
  looks.push_back(look());
  return looks;
}

void expectSameLooks(const Window& window, const std::vector<Step>& steps, const std::string& what) {
  const std::vector<Look> reference = run(window, steps, true);
  const std::vector<Look> held = run(window, steps, false);
  ASSERT_EQ(reference.size(), held.size()) << what;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (reference[i] == held[i]) continue;
    std::string rows;
    for (int row = 1; row <= platform::screenRows; ++row) {
      std::string shown, expected;
      for (int column = 0; column < platform::screenColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(((row - 1) * platform::screenColumns + column) * 2);
        shown += static_cast<char>(held[i].cells[at]);
        expected += static_cast<char>(reference[i].cells[at]);
      }
      if (shown != expected) rows += "\n row " + std::to_string(row) + " held: " + shown + "\n     expected: " + expected;
    }
    ADD_FAILURE() << what << ": look " << i << " differs; cursor " << held[i].column << "," << held[i].row
                  << " expected " << reference[i].column << "," << reference[i].row << "; attribute "
                  << int{held[i].attribute} << " expected " << int{reference[i].attribute} << rows;
    return;
  }
}

// count lines of coloured text, each ended by CR LF, numbered so that rows
// that show the wrong line differ.
std::vector<Step> colouredLines(int count, int width = 40) {
  std::vector<Step> steps;
  for (int n = 0; n < count; ++n) {
    std::string line = E + "[" + (n % 3 == 0 ? "1;" : "0;") + std::to_string(31 + n % 7) + "m";
    line += std::to_string(n) + std::string(static_cast<std::size_t>(width), static_cast<char>('a' + n % 26));
    steps.push_back(text(line));
    steps.push_back(colour(0x07));
    steps.push_back(text("\r\n"));
    steps.push_back(colour(n % 256));
  }
  return steps;
}

// The same lines written as writeLine writes them, with colours or without.
std::vector<Step> writtenLines(int count, bool colours, int width = 40) {
  std::vector<Step> steps;
  for (int n = 0; n < count; ++n) {
    std::string text = E + "[" + (n % 3 == 0 ? "1;" : "0;") + std::to_string(31 + n % 7) + "m";
    text += std::to_string(n) + std::string(static_cast<std::size_t>(width), static_cast<char>('a' + n % 26));
    steps.push_back(line(text, colours));
  }
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct HeldCase {
  const char* name;
  std::vector<Step> steps;
  Window window = {};
};

std::vector<HeldCase> heldCases() {
  std::string wide;
  for (int n = 0; n < 200; ++n) wide += std::string(static_cast<std::size_t>(n % 3 == 0 ? 80 : 79 + n % 5), 'w') + "\r\n";
  std::string withColumnMoves;
  for (int n = 0; n < 100; ++n) withColumnMoves += E + "[2C" + std::to_string(n) + E + "[5D" + E + "[44m!\r\n";
  std::string lineFeedsOnly;
  for (int n = 0; n < 100; ++n) lineFeedsOnly += "x" + std::to_string(n) + "\n";
  // Lines whose last colour sequences leave the foreground and background
  // open: only sequences further back settle them.
  std::string openColours;
  for (int n = 0; n < 60; ++n) {
    openColours += E + "[" + std::to_string(31 + n % 7) + ";" + std::to_string(40 + n % 8) + "m" + E + "[2C";
    for (int k = 0; k < 20 + n % 6; ++k) openColours += E + (k % 4 != 3 ? "[1m" : "[5;1;2D") + static_cast<char>('a' + k);
    openColours += "\r\n";
  }
  return {
      {"LinesThatScrollAwayLeaveTheLastScreen", colouredLines(300)},
      {"ExactlyTwoWindowsOfLines", colouredLines(46)},
      {"OneLineShortOfTwoWindows", colouredLines(45)},
      {"LinesWiderThanTheWindowWrap", {text(wide)}},
      {"LinesOnEveryRowOfTheScreenFillItsLastCell", {text(wide)}, {1, 1, 80, 25}},
      {"LinesInANarrowWindowLeaveTheRestAlone", colouredLines(120, 60), {10, 5, 50, 12}},
      {"OneRowWindow", colouredLines(50), {1, 7, 80, 7}},
      {"ColumnMovesWithinTheLines", {text(withColumnMoves)}},
      {"LineFeedsWithoutCarriageReturns", {text(lineFeedsOnly)}},
      {"ColoursSettledOnlyLongBeforeTheLineEnds", {text(openColours)}},
      {"ColoursSettledOnlyLongBeforeEachLineEnds", {text(openColours.substr(0, openColours.find("\r\n") + 2)),
                                                    text(openColours.substr(openColours.find("\r\n") + 2))}},
      {"MovesUpAmongTheLastLines",
       colouredLines(60) + std::vector<Step>{text(E + "[A")} + colouredLines(23) +
           std::vector<Step>{text(E + "[3A")} + colouredLines(24) + std::vector<Step>{lookAtScreen, text(E + "[2;1H")} +
           colouredLines(23)},
      {"SavedCursorBeforeLinesAndRestoredAfter",
       std::vector<Step>{text(E + "[5;9H" + E + "[s")} + colouredLines(80) + std::vector<Step>{text(E + "[uX")}},
      {"ClearTabBackspaceAndBellAfterLines",
       colouredLines(60) + std::vector<Step>{text("a\tb\bc\x07"), text("\x0c"), text("after")} + colouredLines(60)},
      {"SequenceSplitBetweenWrites",
       colouredLines(40) + std::vector<Step>{text(E + "[1;3"), text("3mY\r\n"), text(E), text("[44m")} +
           colouredLines(40)},
      {"ColourSetWhileASequenceIsOpen", colouredLines(40) + std::vector<Step>{text(E + "[1"), colour(0x4E), text("Z")}},
      {"OverlongColourSequence", colouredLines(40) + std::vector<Step>{text(E + "[" + std::string(300, '1') + "mQ\r\n")} +
                                     colouredLines(30)},
      {"LookedAtBetweenLines",
       colouredLines(30) + std::vector<Step>{lookAtScreen} + colouredLines(3) + std::vector<Step>{lookAtScreen} +
           colouredLines(70)},
      {"StatusRowsDrawnBetweenLines",
       colouredLines(50) + std::vector<Step>{statusRows} + colouredLines(50) + std::vector<Step>{statusRows}},
      {"MoreThanTheHeldLimit", colouredLines(2000, 70)},
      {"WrittenLinesThatScrollAway", writtenLines(300, true)},
      {"WrittenLinesWithoutColoursThatScrollAway", writtenLines(300, false)},
      {"WrittenLinesPastTheHeldLimit", writtenLines(2000, true, 70)},
      {"WrittenLinesAmongTexts", colouredLines(40) + writtenLines(30, true) + colouredLines(5) + writtenLines(30, false)},
      {"WrittenLineThatIsNoPlainText",
       writtenLines(40, true) + std::vector<Step>{line(E + "[s" + E + "[1;33mmoved" + E + "[2A"), line("a\tb\x07"),
                                                  line(E + "[1;3"), text("4mZ")} +
           writtenLines(40, true) + std::vector<Step>{line(E + "[u")}},
      {"WrittenLinesInANarrowWindow", writtenLines(120, true, 60), {10, 5, 50, 12}},
  };
}

class HeldText : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldText, LooksAsShownAByteAtATime) {
  expectSameLooks(GetParam().window, GetParam().steps, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldText, ::testing::ValuesIn(heldCases()),
                         [](const ::testing::TestParamInfo<HeldCase>& param) { return std::string(param.param.name); });

// Streams made at random: lines of text (some wider than the window),
// colour sequences of every shape, the moves and controls the interpreter
// knows, sequences cut anywhere between writes, colours set, looks and the
// status rows now and then, in windows of every size.
std::vector<Step> randomSteps(std::mt19937& random, bool doorsWindow) {
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string stream;
  const int parts = 50 + below(600);
  for (int i = 0; i < parts; ++i) {
    const int pick = below(100);
    if (pick < 40) {
      stream += std::string(static_cast<std::size_t>(below(3) == 0 ? below(170) : below(20)),
                            static_cast<char>('A' + below(26)));
    } else if (pick < 70) {
      stream += "\r\n";
    } else if (pick < 85) {
      stream += E + "[";
      const int numbers = 1 + below(4);
      for (int n = 0; n < numbers; ++n) {
        if (n > 0) stream += ";";
        if (below(8) != 0) stream += std::to_string(std::array{0, 1, 5, 31, 37, 40, 44, 47, 7, 65567}[static_cast<std::size_t>(below(10))]);
      }
      stream += below(6) == 0 ? "C" : "m";
    } else {
      static const std::array<std::string, 16> others = {
          E + "[2C", E + "[3D", E + "[C", E + "[A", E + "[2B", E + "[5;10H", E + "[H", E + "[s",
          E + "[u",  E + "[K",  E + "[2J", "\t",       "\b",     "\x07",       "\n",      E + "x"};
      stream += others[static_cast<std::size_t>(below(16))];
    }
  }
  // Cut into writes: mostly at line ends, as the driver writes lines, else
  // anywhere, a sequence's middle included.
  std::vector<Step> steps;
  std::size_t at = 0;
  while (at < stream.size()) {
    std::size_t end = std::min(stream.size(), at + 1 + static_cast<std::size_t>(below(200)));
    if (below(4) != 0) {
      const std::size_t lineEnd = stream.find("\r\n", at);
      if (lineEnd != std::string::npos) end = lineEnd + 2;
    }
    const std::string piece = stream.substr(at, end - at);
    // Now and then a piece that ends a line goes as writeLine writes it.
    if (piece.size() >= 2 && piece.substr(piece.size() - 2) == "\r\n" && below(3) == 0)
      steps.push_back(line(piece.substr(0, piece.size() - 2), below(2) == 0));
    else
      steps.push_back(text(piece));
    at = end;
    const int extra = below(100);
    if (extra < 15)
      steps.push_back(colour(below(256)));
    else if (extra < 17)
      steps.push_back(lookAtScreen);
    else if (extra < 18 && doorsWindow)
      steps.push_back(statusRows);
  }
  return steps;
}

TEST(HeldTextAtRandom, LooksAsShownAByteAtATime) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    std::mt19937 random(seed);
    Window window;
    if (seed % 3 != 0) {
      window.left = 1 + static_cast<int>(random() % 40);
      window.right = window.left + static_cast<int>(random() % static_cast<unsigned>(81 - window.left));
      window.top = 1 + static_cast<int>(random() % 25);
      window.bottom = window.top + static_cast<int>(random() % static_cast<unsigned>(26 - window.top));
    }
    const std::vector<Step> steps = randomSteps(random, window.isTheDoors());
    expectSameLooks(window, steps, "seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

}  // namespace
