// The driver's own caller record: start-up and the tests fill it, the rest
// of the door reads it. A door sees it through the kit, read-only (qrib::Door::caller).
#pragma once

#include "driver/setup/caller_fields.h"

#include <string>

namespace door {

extern CallerRecord caller;

// The part of a name before its first blank (all of it when it has none).
std::string firstNameOf(const std::string& userName);

}  // namespace door
