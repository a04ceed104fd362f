// Text drop files as tables of lines: each format lists the lines it reads,
// in order, and one reader walks any table with the text-file rules. Lines a
// table does not list are passed over; nothing after its last line is read.
#pragma once

#include "driver/setup/drop_file.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace door {

enum class ReadAs : std::uint8_t {
  text,        // the line, at most 255 bytes
  number,      // the number rule (may take its value from a later line)
  flag,        // 1 when the line is exactly the keyword, else 0
  flagUnless,  // 0 when the line is exactly the keyword, else 1
  portText,    // the fourth character of the line: a digit is the port, else 0
  speedCode,   // the whole line as one code, turned into a rate (CALLINFO.BBS)
  seconds,     // a number of seconds, stored as whole minutes toward zero
  rateIfPort,  // a number, read only when a port was named; else the line is passed over
};

enum class Field : std::uint8_t {
  userName,
  userNameAndAlias,   // the alias is a copy of the name
  givenName,          // kept for the next line
  surnameAfterGiven,  // userName is the given name, a blank, this line; alias a copy
  city,
  phoneNumber,
  alias,
  ansiEnabled,
  errorCorrecting,
  securityLevel,
  minutesLeft,
  nodeNumber,
  comPort,
  baudRate,
};

struct LineRule {
  int line;  // counted from 1
  ReadAs read;
  Field field;
  std::string_view keyword = {};
};

struct TextDropFormat {
  std::string_view existName;  // looked up by the existence test
  std::string_view openName;   // opened for reading (the same file: names ignore case)
  DropFileTexts texts;
  std::span<const LineRule> lines;
};

// True when the rules name lines in strictly rising order.
constexpr bool linesRise(std::span<const LineRule> rules) {
  for (std::size_t i = 1; i < rules.size(); ++i)
    if (rules[i].line <= rules[i - 1].line) return false;
  return !rules.empty() && rules.front().line >= 1;
}

// The common course: existence test, opening for reading, the lines, the
// close, then the port rule. Every failure ends the program with its message.
void readTextDropFile(const TextDropFormat& format);

// CALLINFO.BBS's speed codes 0 to 5; any other code leaves the rate alone.
bool rateOfSpeedCode(std::int32_t code, std::int32_t& rate);

}  // namespace door
