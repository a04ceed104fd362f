// The sysop's extended keys, recognised wherever the door reads the keyboard.
#pragma once

#include <cstdint>

namespace door {

// Alt+D starts a shell only when the setting "shell" is on, or, when it is
// not given, for a /L logon, which the sysop typed at a shell prompt. Under a
// BBS the terminal on standard input and output may be a pseudo-terminal with
// a caller behind it, and nothing a caller types may reach a shell.
bool shellEnabled();

// Acts on the scan code of an extended key from the sysop's keyboard.
void handleSysopKey(std::uint8_t scanCode);

// The key starts the sysop's shell or chat (Alt+D, F10).
bool startsSession(std::uint8_t scanCode);

}  // namespace door
