// The entry dialogue: instructions, five typed lines between two separators,
// the save prompt, and saving (with the trim when the visit listed three).
#pragma once

#include "app/board_file.h"

#include <string_view>

namespace graffiti {

struct Visit;

// Shown in colour 14 after the entry is on the board.
inline constexpr std::string_view closingQuip = "Fresh paint! Your mark is up on the wall of the Qrib.";

// The dialogue, ending with the closing banner. Called only after the caller
// answered yes to the add question.
void enterGraffiti(Visit& visit);

// Puts visit.newEntry on the board under the caller's name and shows the closing
// quip; false (and a line saying so) when the board stayed busy too long.
bool saveEntry(Visit& visit);

}  // namespace graffiti
