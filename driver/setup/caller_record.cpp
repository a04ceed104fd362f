#include "driver/setup/caller_record.h"

#include <string_view>

namespace door {

CallerRecord caller;

const CallerRecord& callerRecord() { return caller; }

void setDoorTitle(std::string_view title) { caller.doorTitle = title.substr(0, maxStringLength); }

std::string firstNameOf(const std::string& userName) { return userName.substr(0, userName.find(' ')); }

}  // namespace door
