// Key and line input: the one entry for keys, merging the sysop's keyboard
// and the caller's line, and the place where carrier loss, inactivity and the
// end of the caller's time end the door.
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The default and the largest length of a line read with readLine.
inline constexpr int defaultLineLength = 80;

// Waits for and returns the next key: a local ordinary key's code, or a
// caller's byte exactly as received, except that a cursor-position report
// from the caller (ESC [ row ; col R, a late answer to the ANSI probe) is
// dropped whole. May end the program instead.
std::uint8_t getKey();

// As getKey, for typing: an escape sequence from the caller (a cursor or
// function key, a lone Esc; the rule is in input.cpp) is dropped whole.
std::uint8_t getTextKey();

// The checks of one idle pass of a wait, in this order: the idle interval
// (the status line redrawn; the third interval in one wait ends the door),
// the time limit, the time slice. getKey runs them while nothing is waiting,
// and so does sending while the line holds the door's output back.
void idleChecks(std::int32_t& waitReference, std::int16_t& inactivityMinutes);
// How long a wait may block before the first of those checks can next come
// true, for an idle count that started at waitReference.
int msToNextCheck(std::int32_t waitReference);
// Waits ms milliseconds with the checks of a wait that takes no text (the
// sysop's keys, the status line each idle interval, the idle and time
// limits, the carrier): a door's own pause that the visit goes on through.
// The caller's keys stay in the ring for the next read; an ordinary key the
// sysop types meanwhile is dropped.
void waitWithChecks(int ms);

// The endings of a wait, with their messages, for waits other than getKey's
// (the wait for a board another node holds).
[[noreturn]] void endForCarrierLoss();
[[noreturn]] void endForTimeUsedUp();

// Reads one key from the sysop's keyboard (called only when one is waiting).
// Returns its code, or 0 after an extended key was handed to the sysop keys.
std::uint8_t readLocalKey();

// A client sends Enter as CR, CR LF or CR NUL: from the caller, an LF or NUL
// that directly follows a CR is part of that Enter and never a key (the
// terminal's part of the driver's state notes a CR just taken).

// True when a byte of the caller's own is waiting in the receive ring; the
// rest of an Enter at the ring's head is dropped first.
bool callerKeyWaiting();
// The caller's next byte, unchanged (only after callerKeyWaiting() said yes).
std::uint8_t receiveCallerKey();
// The caller's next key for typing (only after callerKeyWaiting() said yes):
// false when it began an escape sequence, which has been taken and dropped.
bool takeCallerTextKey(std::uint8_t& key);

// Reads a line, echoed as typed, until Enter; result is set only then.
// Backspace and DEL both erase the last character, on the caller's screen
// too (echoed as backspace, blank, backspace). Only bytes from 32 up but DEL
// are kept and echoed; other controls and the caller's escape sequences are
// dropped unseen, so what the caller sees is what the line holds.
// maxLength of 0 or less means 80; it must not exceed 255.
void readLine(std::string& result, int maxLength);

}  // namespace door
