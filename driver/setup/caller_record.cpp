#include "driver/setup/caller_record.h"

#include "driver/setup/setup_state.h"

#include <string_view>
#include <utility>

namespace door {

CallerRecord& caller() { return setupState().caller; }

const CallerRecord& callerRecord() { return setupState().caller; }

void useCallerRecord(CallerRecord record) { setupState().caller = std::move(record); }

void setDoorTitle(std::string_view title) { caller().doorTitle = title.substr(0, maxStringLength); }

std::string firstNameOf(const std::string& userName) { return userName.substr(0, userName.find(' ')); }

}  // namespace door
