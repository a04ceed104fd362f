#include "driver/setup/caller_record.h"

namespace door {

CallerRecord caller;

std::string firstNameOf(const std::string& userName) { return userName.substr(0, userName.find(' ')); }

}  // namespace door
