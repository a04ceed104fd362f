// Chat mode.
#include "driver/supervise/chat.h"

#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/supervise/dos_shell.h"
#include "driver/supervise/status_line.h"
#include "driver/supervise/supervise_state.h"
#include "driver/supervise/time_accounting.h"
#include "driver/supervise/visit_log.h"
#include "driver/term/file_display.h"
#include "driver/term/input.h"
#include "driver/term/output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace door {

namespace {

constexpr std::uint8_t escKey = 27;
constexpr std::uint8_t enterKey = 13;
constexpr std::uint8_t backspaceKey = 8;
// What most clients send for Backspace; from the caller it erases as 8 does.
constexpr std::uint8_t deleteKey = 127;
constexpr std::uint8_t formFeed = 12;
constexpr std::uint8_t doubleLine = 205;
constexpr int wrapColumn = 80;  // a character typed here wraps its word
constexpr int chatMinuteSeconds = 60;

void writeByte(std::uint8_t byte) { writeText(std::string(1, static_cast<char>(byte))); }

void eraseBack(int count) {
  for (int i = 0; i < count; ++i) writeText("\b \b");
}

// Columns 1 to 79 of a screen row as text.
std::string rowText(int row) {
  std::array<std::uint8_t, 640>& rows = superviseState().chatRows;
  saveScreenRect(1, row, 79, row, rows.data());
  std::string text;
  for (int column = 0; column < 79; ++column) text += static_cast<char>(rows[static_cast<std::size_t>(column * 2)]);
  return text;
}

void newRow(ChatSide& side) {
  ++side.row;
  side.column = 1;
  if (side.row > side.lastRow) {
    scrollChatHalf(side.half);
    side.row = side.scrollTarget;
  }
  moveCursor(side.column, side.row);
}

// Serves one key for a side of the split screen; false when the chat ends.
bool serve(ChatSide& side, std::uint8_t key, bool fromSysop) {
  if (superviseState().activeHalf != side.half) {
    superviseState().activeHalf = side.half;
    setColor(side.color, 0);
    moveCursor(side.column, side.row);
  }
  if (key == escKey && fromSysop) return false;
  if (key == enterKey || (key == ' ' && side.column == 79)) {
    newRow(side);
  } else if (key == backspaceKey || (key == deleteKey && !fromSysop)) {
    if (side.column != 1) {
      eraseBack(1);
      --side.column;
    }
  } else if (side.column != wrapColumn) {
    writeByte(key);
    ++side.column;
  } else {
    const std::string carried = wrapWord(rowText(side.row), key);
    newRow(side);
    writeText(carried);
    side.column = static_cast<int>(carried.size()) + 1;
  }
  return true;
}

// What both chats check on every pass: the caller still there, and the
// status line's time kept current.
void chatChecks() {
  if (remoteVisit() && !carrierPresent()) {
    noteEnding("carrier loss in chat");
    platform::exitProgram(0);
  }
  if (secondsSince(superviseState().chatRef) > chatMinuteSeconds) {
    drawStatusLine(false);
    superviseState().chatRef = secondsOfDay();
  }
}

void splitChat() {
  // A form feed does not clear an xterm-like terminal (it is a line feed
  // there); an ANSI caller gets the same clear as clearScreen sends.
  writeText(screenClearText());
  moveCursor(1, 11);
  setColor(14, 0);
  writeText(std::string(80, static_cast<char>(doubleLine)));
  moveCursor(33, 11);
  writeText("[");
  setColor(10, 0);
  writeText(" Chat Mode ");
  setColor(14, 0);
  writeText("]");
  moveCursor(1, 1);
  setColor(15, 0);
  SuperviseState& chat = superviseState();
  chat.sysopSide = {1, 1, 1, 10, 5, 15, ChatHalf::sysopHalf};
  chat.callerSide = {1, 12, 12, 21, 16, 11, ChatHalf::callerHalf};
  chat.activeHalf = ChatHalf::sysopHalf;

  for (;;) {
    chatChecks();
    if (platform::keyPressed()) {
      const std::uint8_t key = getKey();
      if (key != formFeed && key != 0 && !serve(chat.sysopSide, key, true)) return;
    } else if (remoteVisit() && callerKeyWaiting()) {
      // The caller's cursor and function keys are dropped whole, and so are
      // controls other than Enter and the two erasing keys.
      std::uint8_t key = 0;
      if (takeCallerTextKey(key) && (key >= ' ' || key == enterKey || key == backspaceKey)) serve(chat.callerSide, key, false);
    } else {
      // Block until someone types, the line hangs up or the minute is up.
      door::waitForInput(platform::msToNextSecond());
    }
  }
}

void lineChatNewLine() {
  writeLine("");
  writeLine("");
}

void lineChat() {
  writeLine("");
  writeLine("Chat mode entered..........");
  writeLine("");
  for (;;) {
    chatChecks();
    bool busy = false;
    if (platform::keyPressed()) {
      busy = true;
      const std::uint8_t key = readLocalKey();
      if (key == escKey) return;
      if (key == enterKey)
        lineChatNewLine();
      else if (key == ' ' || key == backspaceKey)
        writeByte(key);
      else if (key != 0)
        putWrapped(key);
    }
    if (remoteVisit() && callerKeyWaiting()) {
      busy = true;
      const std::uint8_t key = receiveCallerKey();
      if (key == enterKey)
        lineChatNewLine();
      else if (key == ' ' || key == backspaceKey)
        writeByte(key);
      else if (key == deleteKey)
        writeByte(backspaceKey);
      else
        putWrapped(key);
    }
    if (!busy) door::waitForInput(platform::msToNextSecond());
  }
}

}  // namespace

std::string wrapWord(const std::string& text, std::uint8_t key) {
  if (key == ' ') return {};
  const std::size_t blank = text.rfind(' ');
  if (blank == std::string::npos) {
    writeLine("");
    return std::string(1, static_cast<char>(key));
  }
  const std::size_t p = blank + 1;  // 1-based position of the blank
  eraseBack(static_cast<int>(text.size() - p + 1));
  return text.substr(p) + static_cast<char>(key);
}

void putWrapped(std::uint8_t key) {
  if (platform::cursorColumn() != wrapColumn) {
    writeByte(key);
    return;
  }
  const std::string text = rowText(platform::windowTop() + platform::cursorRow() - 1);
  int blank = 0;
  for (int column = 79; column >= 2; --column) {
    if (text[static_cast<std::size_t>(column - 1)] == ' ') {
      blank = column;
      break;
    }
  }
  if (blank == 0) {
    writeByte(key);
    return;
  }
  eraseBack(79 - blank);
  writeLine(" ");
  writeText(text.substr(static_cast<std::size_t>(blank)));
  writeByte(key);
}

void scrollChatHalf(ChatHalf half) {
  const bool sysop = half == ChatHalf::sysopHalf;
  const int firstRow = sysop ? 1 : 12;
  const int lastRow = sysop ? 10 : 21;
  std::array<std::uint8_t, 640>& rows = superviseState().chatRows;
  saveScreenRect(1, lastRow - 3, 80, lastRow, rows.data());
  moveCursor(1, firstRow);
  for (int i = 0; i < 10; ++i) writeLine("\x1b[K");
  moveCursor(1, firstRow);
  setColor(sysop ? 15 : 11, 0);
  std::string text;
  for (std::size_t cell = 0; cell < rows.size(); cell += 2) text += static_cast<char>(rows[cell]);
  writeText(text);
}

bool chatActive() { return superviseState().inChat; }

void chatMode() {
  superviseState().inChat = true;
  superviseState().chatRef = secondsOfDay();
  const int column = platform::cursorColumn();
  const int row = platform::cursorRow();
  const int foreground = foregroundColor();
  const int background = backgroundColor();
  saveScreenRect(1, 1, platform::screenColumns, platform::screenRows, superviseState().chatScreen.data());

  const bool split = caller().ansiEnabled || detectAnsi();
  if (split)
    splitChat();
  else
    lineChat();

  superviseState().inChat = false;
  if (!split) {
    writeLine("");
    writeLine("Chat mode ended..........");
    door::pauseMs(1000);
  }
  setColor(foreground, background);
  clearScreen();
  repaintFromSaved(superviseState().chatScreen);
  setColor(foreground, background);
  writeText(" \b");
  moveCursor(column, row);
}

}  // namespace door
