// The entry dialogue: instructions, five typed lines between two separators,
// the save prompt, and saving (with the trim when the visit listed three).
#pragma once

#include "app/board_file.h"

#include <string_view>

namespace qrib {

// What the caller is writing; its author is set when it is saved.
extern BoardEntry newEntry;

// Shown in colour 14 after the entry is on the board.
inline constexpr std::string_view closingQuip = "Fresh paint! Your mark is up on the wall of the Qrib.";

// The dialogue, ending with the closing banner. Called only after the caller
// answered yes to the add question.
void enterGraffiti();

// Puts newEntry on the board under the caller's name and shows the closing
// quip; false (and a line saying so) when the board stayed busy too long.
bool saveEntry();

}  // namespace qrib
