// The reader of the text drop files.
#include "driver/setup/drop_text.h"

#include "driver/setup/caller_record.h"
#include "driver/setup/text_file.h"

#include <array>
#include <string>

namespace door {
namespace {

// The rates of CALLINFO.BBS's speed codes, by code.
constexpr std::array<std::int32_t, 6> speedCodeRates = {2400, 300, 1200, 9600, 19200, 0};

// The fourth character of a port name such as "COM2:"; 0 for anything else.
std::int16_t portOfText(const std::string& line) {
  if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
  return static_cast<std::int16_t>(line[3] - '0');
}

// Numbers arrive as 32 bits; a 16-bit field keeps the low 16.
std::int16_t low16(std::int32_t value) { return static_cast<std::int16_t>(value); }

void storeText(Field field, const std::string& text, std::string& givenName) {
  switch (field) {
    case Field::userName: caller().userName = text; break;
    case Field::userNameAndAlias: caller().userName = caller().alias = text; break;
    case Field::givenName: givenName = text; break;
    case Field::surnameAfterGiven:
      caller().userName = (givenName + ' ' + text).substr(0, maxStringLength);
      caller().alias = caller().userName;
      break;
    case Field::city: caller().city = text; break;
    case Field::phoneNumber: caller().phoneNumber = text; break;
    case Field::alias: caller().alias = text; break;
    default: break;
  }
}

void storeNumber(Field field, std::int32_t value) {
  switch (field) {
    case Field::ansiEnabled: caller().ansiEnabled = value != 0; break;
    case Field::errorCorrecting: caller().errorCorrecting = value != 0; break;
    case Field::securityLevel: caller().securityLevel = low16(value); break;
    case Field::minutesLeft: caller().minutesLeft = low16(value); break;
    case Field::nodeNumber: caller().nodeNumber = low16(value); break;
    case Field::comPort: caller().comPort = low16(value); break;
    case Field::baudRate: caller().baudRate = value; break;
    default: break;
  }
}

void readRule(TextFile& file, const LineRule& rule, std::string& givenName) {
  switch (rule.read) {
    case ReadAs::text: storeText(rule.field, readTextLine(file), givenName); break;
    case ReadAs::number: storeNumber(rule.field, readNumber(file)); break;
    case ReadAs::flag: storeNumber(rule.field, readTextLine(file) == rule.keyword ? 1 : 0); break;
    case ReadAs::flagUnless: storeNumber(rule.field, readTextLine(file) == rule.keyword ? 0 : 1); break;
    case ReadAs::portText: storeNumber(rule.field, portOfText(readTextLine(file))); break;
    case ReadAs::speedCode: {
      std::int32_t rate = 0;
      if (rateOfSpeedCode(wholeNumber(readTextLine(file)), rate)) storeNumber(rule.field, rate);
      break;
    }
    case ReadAs::seconds:
      // All 32 bits are divided; only the minutes are cut to the field.
      storeNumber(rule.field, readNumber(file) / 60);
      break;
    case ReadAs::rateIfPort:
      if (caller().comPort != 0)
        storeNumber(rule.field, readNumber(file));
      else
        readTextLine(file);
      break;
  }
}

}  // namespace

bool rateOfSpeedCode(std::int32_t code, std::int32_t& rate) {
  if (code < 0 || code >= static_cast<std::int32_t>(speedCodeRates.size())) return false;
  rate = speedCodeRates[static_cast<std::size_t>(code)];
  return true;
}

void readTextDropFile(const TextDropFormat& format) {
  requireDropFile(dropFilePath(format.existName), format.texts);
  TextFile file;
  if (openTextFile(file, dropFilePath(format.openName)) != 0) dropFileOpenFailed(format.texts);
  std::string givenName;
  int line = 1;
  for (const LineRule& rule : format.lines) {
    for (; line < rule.line; ++line) readTextLine(file);
    readRule(file, rule, givenName);
    ++line;
  }
  const bool failed = textFileFailed(file);
  const int closeError = closeTextFile(file);
  if (failed || closeError != 0) dropFileReadFailed(format.texts);
  finishDropFile();
}

}  // namespace door
