// The visit log: one line per event (the visit's start, a setup failure, an
// entry saved or declined, a trim, each sysop action, the ending), each with
// the local date and time and the node, appended to the file the setting
// "log" names (Qrib.log beside the board; "off" keeps none). Every node may
// share one log: each line is a single append. A log that cannot be written
// never stops a visit; standard error says so once.
#pragma once

#include "driver/setup/event_log.h"

#include <string>
#include <string_view>

namespace door {

// The visit started: who the caller is and how they are connected. line is
// what chooseCallerLine named.
void logVisitStart(std::string_view line);

// A setup failure, with its message.
void logSetupFailure(std::string_view message);

// The BBS type whose drop file was read ("/L" for a local logon), or the
// path of the drop file the "drop" setting named.
void noteDropFileType(std::string_view bbsType);

// Why the door is about to end (carrier loss, inactivity, ...), for the
// ending line. The first reason noted counts.
void noteEnding(std::string_view reason);

// The same for one of the endings of the input wait, by its message.
void noteEndingMessage(std::string_view message);

// The ending line: the reason and the exit code. Run by the exit handler.
void logVisitEnd();

}  // namespace door
