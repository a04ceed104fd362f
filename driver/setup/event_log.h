// The visit log's lines: one per event, each with the local date and time
// and the node, appended to the file the setting "log" names (Qrib.log in
// the door's directory; "off" keeps none). Every node may share one log: each
// line is a single append. A log that cannot be written never stops a visit;
// standard error says so once. What the visit's own events say is in
// driver/supervise/visit_log.h.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Turns the log on for this run. A visit does so first thing; --check, which
// writes no file, only when its report cannot go anywhere else (see
// driver/setup/sysop_report.h).
void startVisitLog();
// This run is --check: each of its lines says so, and it logs no ending.
void startCheckLog();
void stopVisitLog();
bool checkLogged();

// The node is known (the drop file was read): lines name it, "?" before.
void noteNodeKnown();

// True when the "log" setting is off.
bool logSetOff();

// One event: "DATE TIME node N " and the text. Nothing when the log is off
// or was not started.
void logEvent(std::string_view text);

// Text from a caller or a file, quoted, with every control byte escaped, so
// that a line of the log stays one line.
std::string logQuoted(std::string_view cp437Text);

}  // namespace door
