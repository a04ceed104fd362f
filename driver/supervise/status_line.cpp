// The status line.
#include "driver/supervise/status_line.h"

#include "driver/serial/charset.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/node_status.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/supervise/time_accounting.h"
#include "platform/console.h"

#include <string>
#include <string_view>

namespace door {

namespace {

constexpr std::uint8_t statusAttribute = 0x70;  // black on light grey
constexpr int firstStatusRow = 24;
constexpr int lastStatusRow = 25;

// Writes text at a column of row 1 or 2 of the status window. The caller's
// name and the title are shown as glyphs: a control byte in them must not
// ring the sysop's bell or move the cursor on every redraw.
void putAt(int column, int row, std::string_view text) {
  platform::moveTo(column, row);
  for (char c : text) platform::consoleWriteGlyph(static_cast<std::uint8_t>(c));
}

// A number right-aligned in three columns; wider numbers take what they need.
std::string rightAligned3(int value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  return digits;
}

int half(std::size_t length) { return static_cast<int>(length / 2); }

void drawInformationPage() {
  putAt(2, 1, caller().userName + " ");
  putAt(40 - half(caller().doorTitle.size()), 1, caller().doorTitle);
  putAt(66, 1, "Time On  : " + rightAligned3(minutesUsed()));
  putAt(2, 2, "Security Level: " + std::to_string(caller().securityLevel));
  putAt(33, 2, "[HOME] For Help");
  std::string rate = "(LOCAL)";
  if (caller().baudRate != 0) rate = '(' + std::to_string(caller().baudRate) + ')';
  putAt(55 - half(rate.size()), 2, rate);
  putAt(66, 2, "Time Left :" + rightAligned3(minutesRemaining()));
}

void drawHelpPage() {
  putAt(2, 1, "[F6] Take 5 Minutes");
  putAt(30, 1, shellEnabled() ? "[ALT]+[D] Drop To DOS" : "[ALT]+[D] Shell (Off)");
  putAt(65, 1, "[F9] Quit Door");
  putAt(2, 2, "[F7] Give 5 Minutes");
  putAt(30, 2, "[F10] Chat Mode");
  // What the caller's line is converted to: "auto" until the probe settles it.
  if (remoteVisit())
    putAt(65, 2, std::string("Charset: ") +
                     std::string(charsetProbePending() ? std::string_view("auto") : charsetName(callerCharset())));
}

void readCursorShape() {
  if (superviseState().savedCursorShape == -1) superviseState().savedCursorShape = platform::cursorShape();
}

}  // namespace

void hideCursor() {
  readCursorShape();
  platform::setCursorShape(platform::hiddenCursorShape);
}

void restoreCursor() {
  readCursorShape();
  platform::setCursorShape(static_cast<std::uint16_t>(superviseState().savedCursorShape));
}

void drawStatusLine(bool clearFirst) {
  hideCursor();
  const int column = platform::cursorColumn();
  const int row = platform::cursorRow();
  const std::uint8_t attribute = platform::textAttribute();

  platform::setWindow(1, firstStatusRow, platform::screenColumns, lastStatusRow);
  platform::setTextAttribute(statusAttribute);
  if (clearFirst) platform::clearWindow();
  if (!superviseState().statusHelpShown)
    drawInformationPage();
  else
    drawHelpPage();

  platform::setWindow(1, 1, platform::screenColumns, firstStatusRow - 1);
  platform::moveTo(column, row);
  platform::setTextAttribute(attribute);
  restoreCursor();
  publishNodeStatus();
}

}  // namespace door
