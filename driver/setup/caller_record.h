// The driver's own caller record: start-up fills it (tests hand it one whole record), the rest
// of the door reads it. A door sees it through the kit, read-only (qrib::Door::caller).
#pragma once

#include "driver/setup/caller_fields.h"

#include <string>

namespace door {

// The record, to fill (start-up and the drop-file readers) or read.
CallerRecord& caller();

// Hands a whole record over at once, in place of the one a drop file gave:
// a caller arranged by an in-process visit or a test, built as a value.
void useCallerRecord(CallerRecord record);

// The part of a name before its first blank (all of it when it has none).
std::string firstNameOf(const std::string& userName);

}  // namespace door
