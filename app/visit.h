// One visit of the board: the door value and everything the board keeps
// while the visit lasts. The board's operations take it; nothing of the
// board lives outside it.
#pragma once

#include "app/board_file.h"
#include "app/board_settings.h"
#include "qrib/qrib.h"

#include <cstdint>

namespace graffiti {

struct Visit {
  explicit Visit(qrib::Door& visitDoor) : door(visitDoor) {}

  qrib::Door& door;
  BoardSettings settings;
  // The entries listBoard showed in this visit. Wider than a DOS word so that
  // a board of many thousand entries never counts round to three.
  std::int32_t entriesShown = 0;
  // What the listing read, for the trim (see ListedBoard).
  ListedBoard listed;
  // What the caller is writing; its author is set when it is saved.
  BoardEntry newEntry;
};

}  // namespace graffiti
