// Where the sysop's messages go. Under a standard-I/O launch (the caller's
// line is the door's standard input and output) standard error is often the
// caller's terminal too: a message written there reaches the caller, garbled,
// and never the sysop. The messages then go to the visit log in its place,
// and a caller is shown at most one plain line.
#pragma once

#include <string_view>

namespace door {

// The one plain line a caller is shown in place of a message that ends the
// door before the visit (a setup failure, a malformed command line).
inline constexpr std::string_view callerNotice = "The door cannot start just now; the sysop's log says why.\r\n";

// The caller's line as chosen: the door's standard input and output or not.
// Until it is noted the line may be standard I/O, unless the command line
// asks for a local logon.
void noteCallerLine(bool standardIo);

// True when the sysop's messages go to the visit log in place of standard
// error: standard error is the file standard input or output is, the caller's
// line is (or may yet be) standard I/O, and the log is not off.
bool sysopMessagesToLog();

// Routes reports (platform::reportToStderr) by sysopMessagesToLog(): to the
// log as "message: TEXT", or to standard error. Run again whenever what
// decides it may have changed (the settings read, the line chosen). Under
// --check the log is started only while it takes the messages, so a check
// that reports on standard error still writes no file.
void routeSysopMessages();

}  // namespace door
