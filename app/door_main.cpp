// The visit.
#include "app/door_main.h"

#include "app/board_file.h"
#include "app/board_settings.h"
#include "app/graffiti_entry.h"
#include "app/visit.h"

#ifndef QRIB_VERSION
// A build that does not define QRIB_VERSION still compiles and gives its version as "unknown".
#define QRIB_VERSION "unknown"
#endif

namespace graffiti {

qrib::Identity identity() {
  // The files field takes the function doorFiles itself, not its result, so building the identity
  // reads no settings and checks no file.
  return {.name = "qrib",
          .version = QRIB_VERSION,
          .title = std::string(doorTitle),
          .summary = "The Qrib, a graffiti-board door. A BBS starts it for one caller with the\n"
                     "driver configuration file CONFIG, whose five lines name the BBS type, the\n"
                     "directory of the drop file, two unused lines and the locked port rate;\n"
                     "or with the drop file itself (--drop), so that one launch line serves\n"
                     "every node. BBS types: GAP (DOOR.SYS), DOOR32 (DOOR32.SYS), PCB, SF,\n"
                     "RBBS, WC, TRIBBS, WWIV.\n",
          .logName = "Qrib.log",
          .settings = {},
          .files = doorFiles};
}

void showTitle(Visit& visit) {
  qrib::Door& door = visit.door;
  door.activity("showing the title screen");
  door.clearScreen();
  // The answer to the probe decides, not the drop file's ANSI flag.
  door.showFile(door.probeAnsi() ? visit.settings.ansiTitleFile : visit.settings.asciiTitleFile, true);
  door.writeLine();
  door.pause(screenPause);
}

void showClosing(Visit& visit) {
  qrib::Door& door = visit.door;
  door.activity("saying goodbye");
  door.writeLine();
  door.color(qrib::Color::white);
  door.writeLine(closingName);
  door.pause(screenPause);
}

namespace {

using Problem = qrib::FileCheck::Problem;

// A title screen as qribs.cfg names it; kind says which callers see it.
qrib::FileCheck titleScreen(const std::string& name, bool named, std::string_view kind) {
  // With named false the settings failed before this name was read, and doorFiles already marks
  // the settings file as ending the visit, so no second problem is raised here.
  if (!named) return {"", false, "not named: qribs.cfg ends the visit before its name", Problem::none};
  if (name.empty())
    return {"", false, "not named in qribs.cfg: a caller " + std::string(kind) + " sees no title screen",
            Problem::spoilsVisit};
  qrib::FileCheck file = qrib::checkFile(name);
  if (!file.found) {
    file.why += ": a caller " + std::string(kind) + " sees no title screen";
    file.problem = Problem::spoilsVisit;
  }
  return file;
}

}  // namespace

std::vector<qrib::FileCheck> doorFiles() {
  BoardSettings settings;
  std::string problem;
  // A settings file that cannot be opened also gives 0 here, with the defaults; checkFile below is
  // what tells a missing file from an unreadable one.
  const int error = readBoardSettings(settings, problem);
  qrib::FileCheck config = qrib::checkFile(settingsFileName);
  if (error != 0) {
    config.why = problem + "; every visit ends after the logon (Runtime error " + std::to_string(error) + ")";
    config.problem = Problem::endsVisit;
  } else if (config.found) {
    config.why = "read";
  } else if (config.why == "not found") {
    // The built-in settings are a normal way to run, so a missing file raises no problem here; one
    // that fails its check for another reason does, because its contents are not used.
    config.why = "not found: the built-in settings are used";
  } else {
    config.why += ": the built-in settings are used";
    config.problem = Problem::spoilsVisit;
  }
  // The names read before a failure are known; the rest are not.
  const bool ansiNamed = error == 0 || !settings.ansiTitleFile.empty();
  const bool asciiNamed = error == 0 || !settings.asciiTitleFile.empty();

  qrib::FileCheck board = qrib::checkFile(boardFileName);
  const qrib::Result<> appendable = qrib::probeAppend(boardFileName);
  if (!appendable) {
    board.why = (board.found ? "" : board.why + "; ") + "cannot be appended to: " + appendable.error().reason() +
                ": no caller can add an entry";
    board.problem = Problem::spoilsVisit;
  } else if (board.found && qrib::appendOnly(boardFileName)) {
    board.why = "found: it is append-only: entries are saved, but the trim after a visit that listed three "
                "entries fails";
    board.problem = Problem::spoilsVisit;
  } else if (board.found) {
    board.why = "found: it can be listed and appended to";
  } else if (board.why == "not found") {
    board.why = "not found: the first entry saved creates it";
  } else {
    // The append probe passed but checkFile failed for a reason other than a missing file, so
    // entries can be added while the listing stays empty.
    board.why += ": the board is listed empty";
    board.problem = Problem::spoilsVisit;
  }
  return {config, titleScreen(settings.ansiTitleFile, ansiNamed, "with ANSI"),
          titleScreen(settings.asciiTitleFile, asciiNamed, "without ANSI"), board};
}

void runDoor(Visit& visit) {
  qrib::Door& door = visit.door;
  // The settings come first because the title names, the colours and the minimum security are
  // taken from them. The listing must precede the entry dialogue, which relies on the count and
  // the bytes it notes for the trim.
  loadBoardSettings(visit);
  showTitle(visit);
  door.activity("listing the board");
  listBoard(visit);
  // Below the minimum the caller may look but not add; nothing says why.
  if (door.caller().securityLevel < visit.settings.minSecurity) {
    // A level equal to the minimum passes: with a minimum of 10, a caller at 9 stops here and one
    // at 10 goes on.
    door.noteEnding("caller below the board's security");
    showClosing(visit);
    // Every path of this noreturn function stops in door.end; without it here the caller would go
    // on to the add question.
    door.end(0);
  }
  // No caller types an entry the board cannot take: it is tried for an
  // append first (without writing it or waiting on its lock).
  if (const qrib::Result<> appendable = qrib::probeAppend(boardFileName); !appendable) {
    const std::string& reason = appendable.error().reason();
    door.log("entry not offered: " + std::string(boardFileName) + " cannot be appended to: " +
             qrib::Door::quoted(reason));
    door.tellSysop("qrib: " + std::string(boardFileName) + " cannot be appended to (" + reason +
                   "); no entry was offered\n");
    door.writeLine();
    door.color(qrib::Color::lightCyan);
    door.writeLine(boardClosedText);
    showClosing(visit);
    door.end(0);
  }
  door.activity("asking whether to add");
  door.color(qrib::Color::lightCyan);
  door.write(addPrompt);
  // Only Y or y adds; any other key declines, the reverse of the save prompt in enterGraffiti.
  if (qrib::upperCase(door.readKey()) == 'Y') {
    door.activity("taking an entry");
    enterGraffiti(visit);
    // enterGraffiti has already paused 2000 ms in showClosing, so the banner stays for about four
    // seconds on this path.
    door.pause(screenPause);
    door.end(0);
  }
  door.log("entry declined: the caller did not add to the board");
  door.writeLine();
  showClosing(visit);
  door.end(0);
}

}  // namespace graffiti
