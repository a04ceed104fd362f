// The sysop's shell.
#include "driver/supervise/dos_shell.h"

#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/supervise_state.h"
#include "driver/term/output.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/process.h"

#include <string>

namespace door {

namespace {

constexpr int repaintRows = 23;
// Row 23 stops short of its last two cells: writing column 80 there would
// wrap and scroll both screens.
constexpr int lastRowColumns = 78;
// How long the sysop's shell waits at most for the caller's line to take
// the message: a caller's XOFF must not keep the sysop from the shell. What
// the line has not taken by then follows when it can.
constexpr int messageFlushMs = 2000;
constexpr const char* shellBanner = "Type EXIT to return to the door.....";

// $COMSPEC, else the sysop's $SHELL, else /bin/sh.
std::string commandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"})
    if (const char* value = platform::environment(name); value != nullptr && *value != '\0') return value;
  return "/bin/sh";
}

}  // namespace

void repaintFromSaved(const ScreenImage& image) {
  int lastAttribute = 0;
  for (int row = 1; row <= repaintRows; ++row) {
    const int columns = row == repaintRows ? lastRowColumns : platform::screenColumns;
    for (int column = 1; column <= columns; ++column) {
      const std::size_t cell = videoOffset(row, column);
      const int attribute = image[cell + 1];
      if (caller().ansiEnabled && attribute != lastAttribute) {
        lastAttribute = attribute;
        writeText(colorSequence(attribute));
      }
      writeText(std::string(1, static_cast<char>(image[cell])));
    }
  }
}

void runDosShell() {
  const int column = platform::cursorColumn();
  const int row = platform::cursorRow();
  const int foreground = foregroundColor();
  const int background = backgroundColor();
  saveScreenRect(1, 1, platform::screenColumns, platform::screenRows, superviseState().shellScreen.data());

  setColor(14, 0);
  writeLine("");
  writeLine("Your sysop has dropped to DOS.....");
  // Out now, so the caller reads it while the shell runs, not after it.
  flushLine(messageFlushMs);

  const std::string directory = platform::currentDirectory();

  // The sysop's screen only: nothing of this reaches the caller. The line is
  // shown again where the shell runs, on the terminal the presenter leaves.
  platform::setTextAttribute(7);
  platform::clearWindow();
  for (char c : std::string(shellBanner) + "\r\n") platform::consoleWrite(static_cast<std::uint8_t>(c));

  platform::presentScreen();
  platform::suspendPresenter();
  // A shell that cannot be started is not reported: the door goes straight on.
  platform::runCommandInterpreter(commandInterpreter(), shellBanner);
  platform::resumePresenter();

  if (const int error = platform::changeDirectory(directory); error != 0) platform::runtimeError(error, "returning to", directory);

  restoreScreenRect(1, 1, platform::screenColumns, platform::screenRows, superviseState().shellScreen.data());
  platform::moveTo(column, row);

  setColor(foreground, background);
  clearScreen();
  repaintFromSaved(superviseState().shellScreen);
  setColor(foreground, background);
  writeText(" \b");
  moveCursor(column, row);
}

}  // namespace door
