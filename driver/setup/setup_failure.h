// The one way setup reports why the door cannot start.
#pragma once

#include <initializer_list>
#include <string_view>

namespace door {

// Every setup message begins with this character (a small square in code
// page 437) and a blank.
inline constexpr std::string_view messageMark = "\xFE";

// Writes bytes on the local console only: during setup no caller is
// connected, so this is not the dual output.
void writeLocal(std::string_view bytes);

// Two BEL characters, the pieces and CR LF on the local console, byte for
// byte; the pieces and a line end on standard error as UTF-8, so the BBS's
// log shows why the door refused to start (never on standard output, which
// may be the caller's line); where standard error is the caller's line too,
// the visit log alone has the message and standard error gets one plain line
// (see sysop_report.h). Then the program ends with exit code 0 through the
// exit path.
[[noreturn]] void setupFailure(std::initializer_list<std::string_view> pieces);
// The same with a second line after the message, on the local console and
// standard error: a pointer to what to do (the log has the message alone).
[[noreturn]] void setupFailure(std::initializer_list<std::string_view> pieces, std::string_view hint);

}  // namespace door
