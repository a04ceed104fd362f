// qrib --check: what the door understood from the BBS, as JSON, without
// opening the line, drawing the screen or writing a file.
#pragma once

#include "driver/setup/caller_record.h"
#include "driver/supervise/door_files.h"

#include <string>
#include <string_view>
#include <vector>

namespace door {

// Runs start-up as a visit would up to and including the choice of the
// caller's line, and returns the report. A setup failure ends the program
// exactly as it ends a visit.
// doorFiles, when given, checks the door's own files once the door's
// directory is entered; the report lists them, the visit log and a verdict.
std::string runCheck(const DoorFileList& doorFiles);

// What goes on standard output: the report, or, when standard output is the
// caller's line, one plain line in its place (see qrib/door.h).
std::string checkOutput(const std::string& report);

// One JSON object: every caller record field under its name, the charset
// setting, whether the line carries telnet, then "line".
// Record strings are code page 437: control bytes become those code points
// (escaped), 128 to 255 their characters, all as UTF-8.
// moreFields (whole "  \"name\": value,\n" lines) go in before "line".
std::string callerRecordJson(const CallerRecord& record, std::string_view line, bool telnet = false,
                             std::string_view moreFields = {});

// The fields "directory" (the door's, as the door is in it now),
// "doorFiles" (each file by name, whether it is found there, why, and the
// problem: null, "spoils the visit" or "ends the visit"), "visitLog" (the
// log the setting names, checked the same way) and "verdict" (one line:
// "ready: ...", "spoiled: ..." or "fails: ...", the first problem named).
std::string doorDirectoryJson(const std::vector<DoorFile>& doorFiles);

}  // namespace door
