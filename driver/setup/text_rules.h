// The door's reading rules for text files, shared by the configuration, drop,
// settings, board and title files:
// - a line ends at CR LF, at CR, or at a lone LF (Linux BBSes and editors
//   write LF-only files);
// - the byte 26 ends the file: nothing after it is read;
// - a text field takes at most its limit and skips the rest of its line;
// - a number skips bytes of value 32 or less (blanks, tabs, line ends), then
//   takes up to 32 bytes above 32: decimal with an optional sign, or "$" and
//   hexadecimal digits (no sign; the 32-bit pattern, so $FFFFFFFF is -1), in
//   signed 32 bits; the rest of its line is skipped. A number that does not
//   parse is 0 and a read error, after which every read gives empty text
//   and 0;
// - reading past the end gives empty text and 0 without error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// How much of a file is read from the disk at a time: large enough that a
// long file costs few reads, small enough to sit on the stack.
inline constexpr std::size_t textBufferSize = 32768;
// The longest run of bytes that makes up a number.
inline constexpr std::size_t maxNumberLength = 32;

struct TextFile {
  int fd = -1;
  std::array<char, textBufferSize> buffer{};
  std::size_t start = 0;  // next unread byte in buffer
  std::size_t end = 0;    // bytes held in buffer
  bool endOfText = false; // the physical end or a byte 26 was reached
  int error = 0;          // DOS error number of the first failure, 0 if none
  std::int32_t line = 1;  // the line the next byte is on
  // The last number read: its text and its line, for a message naming a
  // number that did not parse or does not fit.
  std::string numberText;
  std::int32_t numberLine = 0;
  // How many more bytes may be read from the descriptor (-1: to its end),
  // and how many were read into the buffer so far.
  std::int64_t bytesLeft = -1;
  std::int64_t bytesRead = 0;
  // Read by offset from the file's start (a shared file another holds open),
  // not from the descriptor's position.
  bool positioned = false;
};

// The bytes of the file taken so far (read and handed out, line ends and a
// byte-order mark included).
inline std::int64_t textTaken(const TextFile& file) {
  return file.bytesRead - static_cast<std::int64_t>(file.end - file.start);
}

// Opens a file for reading by a DOS path; returns 0 or a DOS error number.
int openTextFile(TextFile& file, std::string_view dosPath);

// Skips a UTF-8 byte-order mark (EF BB BF) at the very start of the file,
// as editors such as Notepad write it; nothing else is taken. For files
// that are text a person edits (the configuration and the settings).
void skipByteOrderMark(TextFile& file);

// A text field: the line up to its end, at most limit bytes.
std::string readTextLine(TextFile& file, std::size_t limit = 255);

// A number field; 0 past the end, 0 and a failure when malformed.
std::int32_t readNumber(TextFile& file);

// True when nothing but the end (or a byte 26) is left to read.
bool atEndOfText(TextFile& file);

// A malformed number or a read error happened.
inline bool textFileFailed(const TextFile& file) { return file.error != 0; }

// Closes the file; returns 0 or a DOS error number.
int closeTextFile(TextFile& file);

}  // namespace door
