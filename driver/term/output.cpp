// Dual output.
#include "driver/term/output.h"

#include "driver/core/supervision_hooks.h"
#include "driver/serial/uart.h"
#include "driver/setup/caller_record.h"
#include "driver/term/ansi.h"
#include "platform/console.h"

#include <array>
#include <cstring>

namespace door {
namespace {

// The SGR colour digit of each PC colour (low three bits of the attribute).
constexpr std::array<char, 8> ansiDigitOfPc = {'0', '4', '2', '6', '1', '5', '3', '7'};

int attributeOf(int foreground, int background) { return (background * 16 | foreground) & 0xFF; }

// ESC "[2J" erases the screen. BBS terminals also home the cursor on it, as
// the local screen does; xterm and the terminals built like it (PuTTY, libvte,
// macOS Terminal) leave the cursor where it was. ESC "[H" after it brings
// both kinds to the top left, where the local screen is.
constexpr std::string_view ansiClear = "\x1b[2J\x1b[H";
constexpr std::string_view plainClear = "\x0c";  // a form feed

}  // namespace

std::string_view screenClearText() { return caller().ansiEnabled ? ansiClear : plainClear; }

namespace {

// The longest colour sequence: ESC "[0;5;1;3" digit ";4" digit "m".
constexpr std::size_t longestColorSequence = 14;

// The colour sequence of every attribute, worked out once.
struct ColorSequence {
  std::array<char, longestColorSequence> bytes{};
  std::size_t length = 0;
};
constexpr std::array<ColorSequence, 256> colorSequences = [] {
  std::array<ColorSequence, 256> sequences{};
  for (std::size_t attribute = 0; attribute < sequences.size(); ++attribute) {
    ColorSequence& sequence = sequences[attribute];
    std::size_t& n = sequence.length;
    for (const char c : std::string_view("\x1b[0")) sequence.bytes[n++] = c;
    if ((attribute & 0x80) != 0) sequence.bytes[n++] = ';', sequence.bytes[n++] = '5';
    if ((attribute & 0x08) != 0) sequence.bytes[n++] = ';', sequence.bytes[n++] = '1';
    sequence.bytes[n++] = ';';
    sequence.bytes[n++] = '3';
    sequence.bytes[n++] = ansiDigitOfPc[attribute & 0x07];
    sequence.bytes[n++] = ';';
    sequence.bytes[n++] = '4';
    sequence.bytes[n++] = ansiDigitOfPc[(attribute >> 4) & 0x07];
    sequence.bytes[n++] = 'm';
  }
  return sequences;
}();

// Writes the colour sequence of the attribute at out; returns its length.
std::size_t putColorSequence(int attribute, char* out) {
  const ColorSequence& sequence = colorSequences[static_cast<std::size_t>(attribute & 0xFF)];
  std::memcpy(out, sequence.bytes.data(), sequence.bytes.size());
  return sequence.length;
}

}  // namespace

std::string colorSequence(int attribute) {
  std::array<char, longestColorSequence> sgr{};
  return std::string(sgr.data(), putColorSequence(attribute, sgr.data()));
}

void writeText(std::string_view text) {
  ansiPutText(text);
  if (remoteVisit()) sendText(text);
}

void setLocalColor(int foreground, int background) {
  const int attribute = attributeOf(foreground, background);
  std::array<char, longestColorSequence> sgr{};
  ansiSetColour(static_cast<std::uint8_t>(attribute), std::string_view(sgr.data(), putColorSequence(attribute, sgr.data())));
}

void setColor(int foreground, int background) {
  if (!caller().ansiEnabled) return;
  setLocalColor(foreground, background);
  if (remoteVisit()) sendText(colorSequence(attributeOf(foreground, background)));
}

int foregroundColor() { return ansiAttribute() & 0x0F; }
int backgroundColor() { return ansiAttribute() >> 4; }

void writeLine(std::string_view text) {
  // The line ends in the normal colour, and the colour the text left comes
  // back after it; the caller gets the line and the three in one send.
  const bool ansi = caller().ansiEnabled;
  const int left = ansiPutLine(text, ansi, putColorSequence);
  if (!remoteVisit()) return;
  std::array<char, 2 * longestColorSequence + 2> end{};
  std::size_t n = ansi ? putColorSequence(attributeOf(7, 0), end.data()) : 0;
  end[n++] = '\r';
  end[n++] = '\n';
  if (ansi) n += putColorSequence(attributeOf(left & 0x0F, left >> 4), end.data() + n);
  // One send where the line fits a door string.
  std::array<char, maxStringLength + end.size()> whole;  // filled below, as far as it is sent
  if (text.size() > maxStringLength) {
    sendText(text);
    sendText(std::string_view(end.data(), n));
    return;
  }
  std::memcpy(whole.data(), text.data(), text.size());
  std::memcpy(whole.data() + text.size(), end.data(), n);
  sendText(std::string_view(whole.data(), text.size() + n));
}

void clearScreen() {
  writeText(screenClearText());
  supervision().drawStatusLine(false);
}

void moveCursor(int column, int row) {
  if (!caller().ansiEnabled) return;
  writeText("\x1b[" + std::to_string(static_cast<std::int16_t>(row)) + ";" +
            std::to_string(static_cast<std::int16_t>(column)) + "H");
}

}  // namespace door
