// qrib --check: what the door understood from the BBS, as JSON, without
// opening the line, drawing the screen or writing a file.
#pragma once

#include "driver/setup/caller_record.h"

#include <string>
#include <string_view>

namespace door {

// Runs start-up as a visit would up to and including the choice of the
// caller's line, and returns the report. A setup failure ends the program
// exactly as it ends a visit.
std::string runCheck();

// One JSON object: every caller record field under its name, the charset
// setting, whether the line carries telnet, then "line".
// Record strings are code page 437: control bytes become those code points
// (escaped), 128 to 255 their characters, all as UTF-8.
std::string callerRecordJson(const CallerRecord& record, std::string_view line, bool telnet = false);

}  // namespace door
