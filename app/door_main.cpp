// The visit.
#include "app/door_main.h"

#include "app/board_file.h"
#include "app/board_settings.h"
#include "app/graffiti_entry.h"
#include "qrib/door.h"

namespace qrib {

void showTitle() {
  door::setDoorActivity("showing the title screen");
  door::clearScreen();
  // The answer to the probe decides, not the drop file's ANSI flag.
  door::showFile(door::detectAnsi() ? boardSettings.ansiTitleFile : boardSettings.asciiTitleFile, true);
  door::writeLine("");
  platform::pauseMs(screenPauseMs);
}

void showClosing() {
  door::setDoorActivity("saying goodbye");
  door::writeLine("");
  door::setColor(15, 0);
  door::writeLine(closingName);
  platform::pauseMs(screenPauseMs);
}

std::vector<std::string> doorFiles() {
  loadBoardSettings();
  return {std::string(settingsFileName), boardSettings.ansiTitleFile, boardSettings.asciiTitleFile,
          std::string(boardFileName)};
}

void runDoor() {
  door::setDoorTitle(doorTitle);
  loadBoardSettings();
  showTitle();
  door::setDoorActivity("listing the board");
  listBoard();
  // Below the minimum the caller may look but not add; nothing says why.
  if (door::callerRecord().securityLevel < boardSettings.minSecurity) {
    door::noteEnding("caller below the board's security");
    showClosing();
    platform::exitProgram(0);
  }
  door::setDoorActivity("asking whether to add");
  door::setColor(11, 0);
  door::writeText(addPrompt);
  if (door::upperCase(door::getKey()) == 'Y') {
    door::setDoorActivity("taking an entry");
    enterGraffiti();
    platform::pauseMs(screenPauseMs);
    door::noteEnding("visit completed");
    platform::exitProgram(0);
  }
  door::logEvent("entry declined: the caller did not add to the board");
  door::writeLine("");
  showClosing();
  door::noteEnding("visit completed");
  platform::exitProgram(0);
}

}  // namespace qrib
