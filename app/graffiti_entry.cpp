// The entry dialogue.
#include "app/graffiti_entry.h"

#include "app/door_main.h"
#include "app/visit.h"
#include "qrib/qrib.h"

#include <chrono>

namespace graffiti {

bool saveEntry(Visit& visit) {
  qrib::Door& door = visit.door;
  visit.newEntry.author = door.caller().name.substr(0, entryLineLength);
  door.color(qrib::Color::yellow);
  const bool saved = appendEntry(visit, visit.newEntry);
  door.log(saved ? "entry saved: by " + qrib::Door::quoted(visit.newEntry.author)
                 : std::string("entry not saved: the board was held by another node"));
  door.writeLine();
  door.writeLine(saved ? closingQuip : entryNotSavedText);
  return saved;
}

void enterGraffiti(Visit& visit) {
  qrib::Door& door = visit.door;
  door.writeLine();
  door.color(qrib::Color::yellow);
  door.writeLine();
  door.writeCp437(door.caller().firstName);
  door.writeLine(" grabs some spray paint... Make your mark!");
  door.writeLine("PLease Press Enter at the END of each Line to go to next line");
  door.writeLine("Only 5 line will be saved.");
  door.color(qrib::Color::lightRed);
  door.writeLine("Press [ENTER] when done, use [BACKSPACE] to delete.");
  door.writeLine();
  door.color(visit.settings.separatorColor, 0);
  door.writeLineCp437(separatorLine());
  door.color(visit.settings.entryColor, 0);

  visit.newEntry = BoardEntry{};
  for (std::string& line : visit.newEntry.lines) line = door.readLineCp437(entryLineLength);

  door.color(visit.settings.separatorColor, 0);
  door.writeLineCp437(separatorLine());
  door.color(qrib::Color::lightCyan);
  door.writeLine();
  door.write("Do you wish to save this (");
  door.color(qrib::Color::lightRed);
  door.write("Y");
  door.color(qrib::Color::lightCyan);
  door.write("/n)");
  // The trim comes after the quip; it removes only what this visit listed,
  // so an entry another node saves in between stays.
  if (qrib::upperCase(door.readKey()) != 'N') {
    if (saveEntry(visit) && visit.entriesShown == entriesBeforeTrim) trimBoard(visit);
  } else {
    door.log("entry declined: the caller did not save it");
  }
  showClosing(visit);
}

}  // namespace graffiti
