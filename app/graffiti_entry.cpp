// The entry dialogue.
#include "app/graffiti_entry.h"

#include "app/board_settings.h"
#include "app/door_main.h"
#include "qrib/door.h"

namespace qrib {

BoardEntry newEntry;

bool saveEntry() {
  newEntry.author = door::callerRecord().userName.substr(0, entryLineLength);
  door::setColor(14, 0);
  const bool saved = appendEntry(newEntry);
  door::logEvent(saved ? "entry saved: by " + door::logQuoted(newEntry.author)
                       : std::string("entry not saved: the board was held by another node"));
  door::writeLine("");
  door::writeLine(saved ? closingQuip : entryNotSavedText);
  return saved;
}

void enterGraffiti() {
  door::writeLine("");
  door::setColor(14, 0);
  door::writeLine("");
  door::writeText(door::callerRecord().firstName);
  door::writeLine(" grabs some spray paint... Make your mark!");
  door::writeLine("PLease Press Enter at the END of each Line to go to next line");
  door::writeLine("Only 5 line will be saved.");
  door::setColor(12, 0);
  door::writeLine("Press [ENTER] when done, use [BACKSPACE] to delete.");
  door::writeLine("");
  door::setColor(boardSettings.separatorColor, 0);
  door::writeLine(separatorLine());
  door::setColor(boardSettings.entryColor, 0);

  newEntry = BoardEntry{};
  for (std::string& line : newEntry.lines) door::readLine(line, static_cast<int>(entryLineLength));

  door::setColor(boardSettings.separatorColor, 0);
  door::writeLine(separatorLine());
  door::setColor(11, 0);
  door::writeLine("");
  door::writeText("Do you wish to save this (");
  door::setColor(12, 0);
  door::writeText("Y");
  door::setColor(11, 0);
  door::writeText("/n)");
  // The trim comes after the quip; it removes only what this visit listed,
  // so an entry another node saves in between stays.
  if (door::upperCase(door::getKey()) != 'N') {
    if (saveEntry() && entriesShown == entriesBeforeTrim) trimBoard();
  } else {
    door::logEvent("entry declined: the caller did not save it");
  }
  showClosing();
}

}  // namespace qrib
