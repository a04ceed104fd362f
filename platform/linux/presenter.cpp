// The presenter: mirrors the cell screen onto the sysop's terminal with
// ncurses (CP437 glyphs as Unicode, PC colours as terminal colours), and
// hands the terminal to a shell and back.
#include "platform/presenter.h"

#include "../common/internal.h"
#include "linux.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#define NCURSES_NOMACROS
#include <curses.h>

namespace platform {
namespace {

constexpr int colourTextMode = 3;
constexpr int monochromeTextMode = 7;
constexpr std::size_t rowBytes = screenColumns * 2;
// The status line's rows 24 and 25, and the output window above them.
constexpr int statusRows = 2;
constexpr int outputRows = screenRows - statusRows;

enum class Phase : std::uint8_t { off, running, suspended, stopped };
enum class Colours : std::uint8_t { none, eight, sixteen };

Phase phase = Phase::off;
bool headless = false;
int textMode = colourTextMode;
SCREEN* screen = nullptr;
termios originalModes{};
bool haveOriginalModes = false;
bool stderrIsTerminal = false;
struct sigaction previousResizeAction{};
volatile std::sig_atomic_t resized = 0;

Colours colours = Colours::none;
bool pairsFromOne = true;
std::array<wchar_t, 256> glyphs{};  // what each byte shows as

// What the terminal shows now, to touch only what changed.
std::array<std::uint8_t, screenBytes> shown{};
bool shownValid = false;
int shownFirstOutputRow = 0;  // of the layout the terminal shows now
int shownCursorRow = 0;
int shownCursorColumn = 0;
bool shownCursorVisible = false;
bool cursorKnown = false;

// A draw may wait this long for more input, so that keys typed or pasted in
// quick succession are echoed to the caller first and then drawn once...
constexpr int drawHoldMs = 20;
// ...but a stream of input never holds the sysop's screen back longer.
constexpr int drawDeferralMs = 100;
// When the cells first differed from what the terminal shows; -1 when not.
std::int64_t undrawnSinceMs = -1;

// The console's cursor (absolute column and row, shape) at the last draw, so
// that a wait can tell whether there is anything to draw without drawing.
struct ConsoleCursor {
  int column = 0;
  int row = 0;
  std::uint16_t shape = 0;
  bool operator==(const ConsoleCursor&) const = default;
};
ConsoleCursor presentedCursor;

ConsoleCursor consoleCursor() {
  return {windowLeft() + platform::cursorColumn() - 1, windowTop() + platform::cursorRow() - 1, cursorShape()};
}

// PC colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6) in
// the ANSI order of terminal colours (red 1, green 2, yellow 3, blue 4, ...).
constexpr std::array<short, 8> ansiColours = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

extern "C" void onResize(int) { resized = 1; }

bool running() { return phase == Phase::running; }
bool holdingTerminal() { return phase == Phase::running || phase == Phase::suspended; }

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The terminal gets UTF-8. C.UTF-8 first: it encodes as any UTF-8 locale does
// without bringing a language's rules for letters into the rest of the door.
bool chooseUtf8Locale() {
  for (const char* name : {"C.UTF-8", "C.utf8", ""})
    if (std::setlocale(LC_CTYPE, name) != nullptr && localeIsUtf8()) return true;
  return false;
}

// A glyph the terminal would not draw in exactly one column shows as '?', so
// that the columns after it stay where they are.
void chooseGlyphs(bool utf8) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto glyph = static_cast<wchar_t>(cp437Glyph(static_cast<std::uint8_t>(byte)));
    const bool drawable = utf8 ? wcwidth(glyph) == 1 : glyph >= L' ' && glyph < 0x7F;
    glyphs[static_cast<std::size_t>(byte)] = drawable ? glyph : L'?';
  }
}

short terminalColour(int pcColour) {
  return static_cast<short>(ansiColours[static_cast<std::size_t>(pcColour & 7)] + ((pcColour & 8) != 0 ? 8 : 0));
}

int foregroundCount() { return colours == Colours::sixteen ? 16 : 8; }

// Pair 0 is the terminal's own default colours. Where there are pairs enough,
// every combination gets a pair of its own; otherwise light grey on black
// takes pair 0 (index ^ 7 maps foreground 7 to 0).
short pairNumber(int foreground, int background) {
  const int index = background * foregroundCount() + foreground;
  return static_cast<short>(pairsFromOne ? index + 1 : index ^ 7);
}

void setUpColours() {
  colours = Colours::none;
  if (!has_colors() || start_color() == ERR) return;
  colours = COLORS >= 16 && COLOR_PAIRS > 16 * 8 ? Colours::sixteen : Colours::eight;
  pairsFromOne = COLOR_PAIRS > 8 * foregroundCount();
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregroundCount(); ++foreground) {
      const short pair = pairNumber(foreground, background);
      if (pair != 0) init_pair(pair, terminalColour(foreground), terminalColour(background));
    }
  }
}

cchar_t cellOf(std::uint8_t character, std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  attr_t look = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
  short pair = 0;
  wchar_t text[2] = {glyphs[character], L'\0'};
  switch (colours) {
    case Colours::sixteen:
      pair = pairNumber(foreground, background);
      break;
    case Colours::eight:
      pair = pairNumber(foreground & 7, background);
      if ((foreground & 8) != 0) look |= A_BOLD;
      break;
    case Colours::none:
      // As a monochrome adapter shows them: a background is inverse, bright
      // is bold, blue on black is underlined, black on black hides the glyph.
      if (background != 0) look |= A_REVERSE;
      if ((foreground & 8) != 0) look |= A_BOLD;
      if ((attribute & 0x77) == 0x01) look |= A_UNDERLINE;
      if (foreground == 0 && background == 0) text[0] = L' ';
      break;
  }
  cchar_t cell{};
  setcchar(&cell, text, look, pair, nullptr);
  return cell;
}

// Draws a screen row (0-based) on a terminal row.
void drawRow(int row, int terminalRow, int columns) {
  std::array<cchar_t, screenColumns> line{};
  const std::uint8_t* cells = videoMemory() + static_cast<std::size_t>(row) * rowBytes;
  for (int column = 0; column < columns; ++column) {
    const auto at = static_cast<std::size_t>(column) * 2;
    line[static_cast<std::size_t>(column)] = cellOf(cells[at], cells[at + 1]);
  }
  mvwadd_wchnstr(stdscr, terminalRow, 0, line.data(), columns);
}

// Which screen row (0-based) each terminal row shows; returns how many rows
// are shown. A terminal of 25 rows or more shows the screen as it is. On a
// smaller one (80 x 24 is common) both status rows stay at its bottom and the
// output window gives up rows instead: from its bottom while the cursor is
// above them (they hold nothing yet after a clear), from its top once the
// output reaches down there, so the cursor's row is always in view.
int layRows(int terminalRows, int cursorRow, std::array<int, screenRows>& screenRowAt, int& firstOutputRow) {
  firstOutputRow = 0;
  if (terminalRows >= screenRows) {
    for (int row = 0; row < screenRows; ++row) screenRowAt[static_cast<std::size_t>(row)] = row;
    return screenRows;
  }
  const int statusShown = std::min(terminalRows, statusRows);
  const int outputShown = terminalRows - statusShown;
  if (outputShown > 0) {
    const int lowestNeeded = std::min(cursorRow, outputRows - 1);
    firstOutputRow = std::clamp(lowestNeeded - outputShown + 1, 0, outputRows - outputShown);
  }
  std::size_t terminalRow = 0;
  for (int row = firstOutputRow; row < firstOutputRow + outputShown; ++row) screenRowAt[terminalRow++] = row;
  for (int row = screenRows - statusShown; row < screenRows; ++row) screenRowAt[terminalRow++] = row;
  return static_cast<int>(terminalRow);
}

void forgetShown() {
  shownValid = false;
  cursorKnown = false;
}

// After SIGWINCH: the terminal's new size, and everything drawn anew.
void takeNewSize() {
  resized = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  clearok(curscr, TRUE);
  forgetShown();
}

// Input bytes exactly as typed: eight bits, CR and LF as sent, no flow
// control (Ctrl+S and Ctrl+Q are keys) and no signals (Ctrl+C arrives as a
// byte and is Ctrl+Break).
void takeRawInput() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK | PARMRK | BRKINT);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// Why standard input and output, both terminals, got no screen: the
// terminal type, named as the sysop must correct it; empty otherwise.
std::string terminalTypeProblem;

}  // namespace

void startPresenter() {
  if (phase != Phase::off || headless) return;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return;
  const bool utf8 = chooseUtf8Locale();
  haveOriginalModes = tcgetattr(STDIN_FILENO, &originalModes) == 0;

  // Installed before newterm, so ncurses keeps it instead of its own.
  struct sigaction action{};
  action.sa_handler = onResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &previousResizeAction);

  screen = newterm(nullptr, stdout, stdin);
  // A terminal that cannot place the cursor (TERM=dumb) would show a jumble.
  if (screen == nullptr || linux_::terminfoString("cup") == nullptr) {
    if (screen != nullptr) {
      endwin();
      delscreen(screen);
      screen = nullptr;
    }
    sigaction(SIGWINCH, &previousResizeAction, nullptr);
    phase = Phase::stopped;
    const char* type = environment("TERM");
    if (type == nullptr || *type == '\0')
      terminalTypeProblem = "TERM is not set";
    else if (screen == nullptr && !linux_::terminalTypeKnown())
      terminalTypeProblem = "TERM \"" + std::string(type) + "\" is unknown to terminfo";
    else
      terminalTypeProblem = "TERM \"" + std::string(type) + "\" cannot place the cursor";
    reportToStderr("qrib: " + terminalTypeProblem + "; no local screen\n");
    return;
  }
  raw();
  noecho();
  nonl();
  // Never cut a screen update short because keys are waiting: only changed
  // cells are handed to ncurses, so an update it dropped would stay undone.
  typeahead(-1);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  takeRawInput();
  def_prog_mode();

  setUpColours();
  textMode = colours == Colours::none ? monochromeTextMode : colourTextMode;
  chooseGlyphs(utf8);
  stderrIsTerminal = isatty(STDERR_FILENO) != 0;
  phase = Phase::running;
  forgetShown();
  linux_::startKeyboard(STDIN_FILENO);
}

void forceHeadless() {
  headless = true;
  linux_::stopPresenter();
}

void presentScreen() {
  linux_::offerScreenToWatchers();
  if (!running()) return;
  undrawnSinceMs = -1;
  presentedCursor = consoleCursor();
  if (resized != 0) takeNewSize();
  const int columns = std::min(getmaxx(stdscr), screenColumns);
  const std::uint8_t* cells = videoMemory();

  // The console keeps the cursor relative to its window.
  const int cursorScreenRow = windowTop() + platform::cursorRow() - 2;
  const int cursorColumn = windowLeft() + platform::cursorColumn() - 2;
  std::array<int, screenRows> screenRowAt{};
  int firstOutputRow = 0;
  const int rows = layRows(getmaxy(stdscr), cursorScreenRow, screenRowAt, firstOutputRow);
  // Rows that moved to another terminal row are drawn anew.
  const bool sameLayout = shownValid && firstOutputRow == shownFirstOutputRow;

  bool changed = false;
  int cursorRow = screenRows;  // not on the terminal
  for (int terminalRow = 0; terminalRow < rows; ++terminalRow) {
    const int row = screenRowAt[static_cast<std::size_t>(terminalRow)];
    if (row == cursorScreenRow) cursorRow = terminalRow;
    const std::size_t at = static_cast<std::size_t>(row) * rowBytes;
    if (sameLayout && std::memcmp(cells + at, shown.data() + at, rowBytes) == 0) continue;
    drawRow(row, terminalRow, columns);
    changed = true;
  }
  std::memcpy(shown.data(), cells, shown.size());
  shownValid = true;
  shownFirstOutputRow = firstOutputRow;

  const bool visible = (cursorShape() & hiddenCursorShape) == 0 && cursorRow < rows && cursorColumn < columns;
  const bool cursorMoved = visible && (!cursorKnown || cursorRow != shownCursorRow || cursorColumn != shownCursorColumn);
  const bool shownChanges = !cursorKnown || visible != shownCursorVisible;
  if (!changed && !cursorMoved && !shownChanges) return;

  if (!visible && shownChanges) curs_set(0);
  if (visible) wmove(stdscr, cursorRow, cursorColumn);
  wnoutrefresh(stdscr);
  doupdate();
  if (visible && shownChanges) curs_set(1);
  shownCursorRow = cursorRow;
  shownCursorColumn = cursorColumn;
  shownCursorVisible = visible;
  cursorKnown = true;
}

bool hasSysopTerminal() { return holdingTerminal(); }

const std::string& sysopTerminalTypeProblem() { return terminalTypeProblem; }

namespace linux_ {

int drawHoldMsLeft() {
  if (!running()) return -1;
  const bool changed = resized != 0 || !shownValid || !cursorKnown || !(consoleCursor() == presentedCursor) ||
                       std::memcmp(videoMemory(), shown.data(), shown.size()) != 0;
  if (!changed) {
    undrawnSinceMs = -1;
    return -1;
  }
  const std::int64_t now = monotonicMs();
  if (undrawnSinceMs < 0) undrawnSinceMs = now;
  return static_cast<int>(std::clamp<std::int64_t>(undrawnSinceMs + drawDeferralMs - now, 0, drawHoldMs));
}

}  // namespace linux_

void suspendPresenter() {
  if (!running()) return;
  linux_::stopKeyboard();
  endwin();  // back to the modes the terminal had before the door took it
  phase = Phase::suspended;
}

void resumePresenter() {
  if (phase != Phase::suspended) return;
  phase = Phase::running;
  // The shell may have left anything on the terminal, at any size.
  resized = 1;
  presentScreen();  // the first update after endwin takes the terminal again
  linux_::startKeyboard(STDIN_FILENO);
}

void ringBell() {
  if (running()) beep();
}

void setCursorShape(std::uint16_t value) {
  // Shown at the next refresh, so that hiding the cursor while the status
  // line is drawn does not flicker.
  storeCursorShape(value);
}

int textModeAtStart() {
  if (phase != Phase::off || headless || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return textMode;
  // Asked before the screen starts: what the sysop's terminal can show, as
  // its terminfo entry says.
  const int colourCount = linux_::terminalColours();
  if (colourCount < 0) return textMode;
  return colourCount > 0 ? colourTextMode : monochromeTextMode;
}

namespace linux_ {

void stopPresenter() {
  if (holdingTerminal()) {
    stopKeyboard();
    if (running()) endwin();
    delscreen(screen);
    screen = nullptr;
    if (haveOriginalModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &originalModes);
    sigaction(SIGWINCH, &previousResizeAction, nullptr);
    phase = Phase::stopped;
  }
  releaseStderr();
}

bool presenterHoldsStderr() { return holdingTerminal() && stderrIsTerminal; }

const char* terminfoString(const char* capability) {
  if (screen == nullptr) return nullptr;
  const char* value = tigetstr(capability);
  // (char*)-1 is tigetstr's answer for a name that is no string capability.
  if (value == reinterpret_cast<const char*>(static_cast<std::intptr_t>(-1))) return nullptr;
  return value;
}

}  // namespace linux_
}  // namespace platform
