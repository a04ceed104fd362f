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

namespace {

// A title screen as qribs.cfg names it; kind says which callers see it.
door::DoorFile titleScreen(const std::string& name, bool named, std::string_view kind) {
  if (!named) return {"", false, "not named: qribs.cfg ends the visit before its name", door::FileProblem::none};
  if (name.empty())
    return {"", false, "not named in qribs.cfg: a caller " + std::string(kind) + " sees no title screen",
            door::FileProblem::spoilsVisit};
  door::DoorFile file = door::checkDoorFile(name);
  if (!file.found) {
    file.why += ": a caller " + std::string(kind) + " sees no title screen";
    file.problem = door::FileProblem::spoilsVisit;
  }
  return file;
}

}  // namespace

std::vector<door::DoorFile> doorFiles() {
  BoardSettings settings;
  std::string problem;
  const int error = readBoardSettings(settings, problem);
  door::DoorFile config = door::checkDoorFile(settingsFileName);
  if (error != 0) {
    config.why = problem + "; every visit ends after the logon (Runtime error " + std::to_string(error) + ")";
    config.problem = door::FileProblem::endsVisit;
  } else if (config.found) {
    config.why = "read";
  } else if (config.why == "not found") {
    config.why = "not found: the built-in settings are used";
  } else {
    config.why += ": the built-in settings are used";
    config.problem = door::FileProblem::spoilsVisit;
  }
  // The names read before a failure are known; the rest are not.
  const bool ansiNamed = error == 0 || !settings.ansiTitleFile.empty();
  const bool asciiNamed = error == 0 || !settings.asciiTitleFile.empty();

  door::DoorFile board = door::checkDoorFile(boardFileName);
  std::string reason;
  const bool appendable = platform::probeAppend(boardFileName, reason) == 0;
  if (!appendable) {
    board.why = (board.found ? "" : board.why + "; ") + "cannot be appended to: " + reason +
                ": no caller can add an entry";
    board.problem = door::FileProblem::spoilsVisit;
  } else if (board.found && platform::appendOnlyFile(boardFileName)) {
    board.why = "found: it is append-only: entries are saved, but the trim after a visit that listed three "
                "entries fails";
    board.problem = door::FileProblem::spoilsVisit;
  } else if (board.found) {
    board.why = "found: it can be listed and appended to";
  } else if (board.why == "not found") {
    board.why = "not found: the first entry saved creates it";
  } else {
    board.why += ": the board is listed empty";
    board.problem = door::FileProblem::spoilsVisit;
  }
  return {config, titleScreen(settings.ansiTitleFile, ansiNamed, "with ANSI"),
          titleScreen(settings.asciiTitleFile, asciiNamed, "without ANSI"), board};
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
  // No caller types an entry the board cannot take: it is tried for an
  // append first (without writing it or waiting on its lock).
  std::string reason;
  if (platform::probeAppend(boardFileName, reason) != 0) {
    door::logEvent("entry not offered: " + std::string(boardFileName) + " cannot be appended to: " +
                   door::logQuoted(reason));
    platform::reportToStderr("qrib: " + std::string(boardFileName) + " cannot be appended to (" + reason +
                             "); no entry was offered\n");
    door::writeLine("");
    door::setColor(11, 0);
    door::writeLine(boardClosedText);
    showClosing();
    door::noteEnding("visit completed");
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
