// The local ANSI interpreter: renders the byte stream the caller receives on
// the local console's output window. A small subset of ANSI is carried out
// (cursor moves, clears, save and restore of the cursor, colours); nothing is
// ever sent back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// The escape sequence received so far: empty while the interpreter is idle
// (the rest is in term_state.h).
const std::string& ansiSequence();

// Both show the text on the console as it would be shown a byte at a time.
// Text that only writes lines and sets colours may be held back and shown
// when the console is next used for anything (a read included), so rows
// that would scroll away unseen are never drawn.
void ansiPutChar(std::uint8_t byte);
void ansiPutText(std::string_view text);
// Sets the attribute as the colour sequence given would, read after all the
// text so far: the sequence is a whole one that sets every part of the
// attribute, so from the idle state it leaves exactly that attribute.
void ansiSetColour(std::uint8_t attribute, std::string_view sequence);
// The attribute after all the text given so far, held or shown.
std::uint8_t ansiAttribute();

// A whole line as the driver writes it: the text, then with colours the
// sequence of the normal colour, CR LF and the sequence of the colour the
// text left (sequenceOf writes the sequence of an attribute at out and
// returns its length, at most 32 bytes). It shows as ansiPutText of the
// text, ansiSetColour of the normal colour, ansiPutText of CR LF and
// ansiSetColour of the text's colour would, one after the other; returns
// the colour the text left.
std::uint8_t ansiPutLine(std::string_view text, bool colours, std::size_t (*sequenceOf)(int attribute, char* out));

// Removes the leading run of decimal digits from text and sets value to the
// number they spell, in 16-bit arithmetic that wraps (0 without digits).
std::string takeNumber(std::string_view text, std::int16_t& value);
bool isDigitChar(std::uint8_t byte);

}  // namespace door
