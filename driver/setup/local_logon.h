// The local logon: the sysop types a name at the terminal and the door runs
// without a BBS, as a local visit.
#pragma once

#include <string>

namespace door {

// How long the line editor blocks between looks at the keyboard.
inline constexpr int logonWaitMs = 1000;

// Asks for the caller's name until a line that is not empty is typed.
// Headless there is nobody to ask: that is a setup failure.
void localLogon();

// The sysop's line editor: keys are echoed, Backspace (8) takes the last
// character back, Enter (13) ends the line; extended keys and other control
// keys are ignored, and the line holds at most maxLength bytes.
std::string readLocalLine(std::size_t maxLength);

}  // namespace door
