// The sysop's keys: terminal bytes to PC key codes.
#include "keydecode.h"

#include "platform/cp437.h"
#include "platform/keyboard.h"

#include <array>

namespace platform {
namespace {

constexpr std::uint8_t esc = 0x1B;

struct Key {
  std::uint8_t code;
  bool extended;  // 0 and then code as the scan code
};

constexpr Key extended(std::uint8_t scanCode) { return {scanCode, true}; }
constexpr Key plain(char code) { return {static_cast<std::uint8_t>(code), false}; }

// ESC [ n ~ (VT220 and its followers): the number names the key. 1 and 4 are
// Home and End on the Linux console, tmux and screen; 7 and 8 on rxvt; 11 to
// 15 are F1 to F5 on rxvt and old xterms.
struct NumberedKey {
  int number;
  std::uint8_t scanCode;
};
constexpr std::array numberedKeys = {
    NumberedKey{1, scan::home}, NumberedKey{2, scan::insert}, NumberedKey{3, scan::del},
    NumberedKey{4, scan::end},  NumberedKey{5, scan::pageUp}, NumberedKey{6, scan::pageDown},
    NumberedKey{7, scan::home}, NumberedKey{8, scan::end},    NumberedKey{11, scan::f1},
    NumberedKey{12, scan::f2},  NumberedKey{13, scan::f3},    NumberedKey{14, scan::f4},
    NumberedKey{15, scan::f5},  NumberedKey{17, scan::f6},    NumberedKey{18, scan::f7},
    NumberedKey{19, scan::f8},  NumberedKey{20, scan::f9},    NumberedKey{21, scan::f10},
};

// ESC [ x and ESC O x: the final byte names the key. Cursor keys come either
// way depending on the terminal's cursor-key mode; xterm sends modified F1 to
// F4 as ESC [ 1 ; m P. The keypad rows are its application mode, which some
// program before the door may have left switched on.
struct FinalKey {
  char final;
  Key key;
  bool csi;  // also valid after ESC [, not only after ESC O
};
constexpr std::array finalKeys = {
    FinalKey{'A', extended(scan::up), true},    FinalKey{'B', extended(scan::down), true},
    FinalKey{'C', extended(scan::right), true}, FinalKey{'D', extended(scan::left), true},
    FinalKey{'H', extended(scan::home), true},  FinalKey{'F', extended(scan::end), true},
    FinalKey{'P', extended(scan::f1), true},    FinalKey{'Q', extended(scan::f2), true},
    FinalKey{'R', extended(scan::f3), true},    FinalKey{'S', extended(scan::f4), true},
    FinalKey{'M', plain('\r'), false},          FinalKey{'X', plain('='), false},
    FinalKey{'j', plain('*'), false},           FinalKey{'k', plain('+'), false},
    FinalKey{'l', plain(','), false},           FinalKey{'m', plain('-'), false},
    FinalKey{'n', plain('.'), false},           FinalKey{'o', plain('/'), false},
    FinalKey{'p', plain('0'), false},           FinalKey{'q', plain('1'), false},
    FinalKey{'r', plain('2'), false},           FinalKey{'s', plain('3'), false},
    FinalKey{'t', plain('4'), false},           FinalKey{'u', plain('5'), false},
    FinalKey{'v', plain('6'), false},           FinalKey{'w', plain('7'), false},
    FinalKey{'x', plain('8'), false},           FinalKey{'y', plain('9'), false},
};

// ESC [ [ A to E: F1 to F5 on the Linux console.
constexpr std::array<std::uint8_t, 5> linuxFunctionKeys = {scan::f1, scan::f2, scan::f3, scan::f4, scan::f5};

// The PC scan code of each letter key, A to Z: what Alt+letter reports.
constexpr std::array<std::uint8_t, 26> letterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

bool isLetter(std::uint8_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }
std::uint8_t altScanCode(std::uint8_t letter) {
  return letterScanCodes[static_cast<std::size_t>((letter | 0x20) - 'a')];
}

// ECMA-48 byte classes inside a control sequence.
bool isParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool isFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

bool isCsiOrSs3Shaped(std::string_view bytes) {
  if (bytes.size() < 3 || bytes.size() > maxSequenceBytes) return false;
  if (static_cast<std::uint8_t>(bytes[0]) != esc || (bytes[1] != '[' && bytes[1] != 'O')) return false;
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
    if (!isParameterOrIntermediate(static_cast<std::uint8_t>(bytes[i]))) return false;
  return isFinal(static_cast<std::uint8_t>(bytes.back()));
}

// The first parameter of a sequence's parameter bytes: 0 when absent, -1 when
// it is not a plain number (a private marker, an intermediate byte). Capped,
// since only small numbers name keys.
int firstParameter(std::string_view parameters) {
  constexpr int cap = 1000;
  int value = 0;
  for (char c : parameters) {
    if (c == ';' || c == ':') break;
    if (c < '0' || c > '9') return -1;
    if (value < cap) value = value * 10 + (c - '0');
  }
  return value;
}

void emit(Key key, std::vector<KeyEvent>& out) {
  if (key.extended) out.push_back(0);
  out.push_back(key.code);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (char c : bytes) step(static_cast<std::uint8_t>(c), out);
}

bool KeyDecoder::waiting() const {
  return state_ == State::escape || state_ == State::csi || state_ == State::ss3 || state_ == State::linuxFunction;
}

void KeyDecoder::pauseElapsed(std::vector<KeyEvent>& out) {
  if (waiting()) resolveHalf(out);
}

bool KeyDecoder::addSequence(std::string_view bytes, std::uint8_t scanCode) {
  if (!isCsiOrSs3Shaped(bytes)) return false;
  added_.emplace_back(std::string(bytes), scanCode);
  return true;
}

void KeyDecoder::step(std::uint8_t byte, std::vector<KeyEvent>& out) {
  const bool lfAfterCr = afterCr_ && byte == '\n';
  afterCr_ = false;
  switch (state_) {
    case State::ground:
      if (!lfAfterCr) ground(byte, out);
      return;
    case State::utf8:
      if ((byte & 0xC0) == 0x80) {
        utf8Code_ = (utf8Code_ << 6) | (byte & 0x3Fu);
        if (--utf8Left_ == 0) {
          state_ = State::ground;
          unicode(utf8Code_, out);
        }
        return;
      }
      // A sequence cut short: drop what came of it and read the byte afresh.
      state_ = State::ground;
      ground(byte, out);
      return;
    case State::escape:
      if (byte == '[' || byte == 'O') {
        sequence_ += static_cast<char>(byte);
        state_ = byte == '[' ? State::csi : State::ss3;
        return;
      }
      if (isLetter(byte)) {
        state_ = State::ground;
        sequence_.clear();
        emit(extended(altScanCode(byte)), out);
        return;
      }
      resolveHalf(out);
      ground(byte, out);
      return;
    case State::csi:
    case State::ss3:
    case State::linuxFunction:
      sequenceByte(byte, out);
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<KeyEvent>& out) {
  switch (byte) {
    case esc:
      sequence_.assign(1, static_cast<char>(esc));
      overlong_ = false;
      state_ = State::escape;
      return;
    case 0x03:  // Ctrl+C is Ctrl+Break, never a key
      out.push_back(ctrlBreakEvent);
      return;
    case 0x00:  // a key code 0 would read as the start of an extended key
      return;
    case '\r':
      afterCr_ = true;
      out.push_back('\r');
      return;
    case '\n':
      out.push_back('\r');
      return;
    case 0x7F:  // what most terminals send for Backspace
      out.push_back('\b');
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    out.push_back(byte);
    return;
  }
  // UTF-8 lead bytes; C0, C1 and F5 to FF never start a valid character.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Length_ = 2;
    utf8Code_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Length_ = 3;
    utf8Code_ = byte & 0x0Fu;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Length_ = 4;
    utf8Code_ = byte & 0x07u;
  } else {
    return;
  }
  utf8Left_ = utf8Length_ - 1;
  state_ = State::utf8;
}

void KeyDecoder::sequenceByte(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (state_ == State::csi && sequence_.size() == 2 && byte == '[') {
    sequence_ += '[';
    state_ = State::linuxFunction;
    return;
  }
  if (state_ == State::linuxFunction) {
    if (byte < 0x20 || byte > 0x7E) {
      resolveHalf(out);
      ground(byte, out);
      return;
    }
    state_ = State::ground;
    sequence_.clear();
    if (byte >= 'A' && byte <= 'E') emit(extended(linuxFunctionKeys[static_cast<std::size_t>(byte - 'A')]), out);
    return;
  }
  if (isParameterOrIntermediate(byte)) {
    if (sequence_.size() + 1 < maxSequenceBytes)
      sequence_ += static_cast<char>(byte);
    else
      overlong_ = true;
    return;
  }
  if (isFinal(byte)) {
    sequence_ += static_cast<char>(byte);
    complete(out);
    return;
  }
  // A control byte or a non-ASCII byte cuts the sequence short.
  resolveHalf(out);
  ground(byte, out);
}

void KeyDecoder::complete(std::vector<KeyEvent>& out) {
  const bool csi = state_ == State::csi;
  const std::string sequence = std::move(sequence_);
  sequence_.clear();
  state_ = State::ground;
  if (overlong_) return;

  for (const auto& [bytes, scanCode] : added_) {
    if (bytes == sequence) {
      emit(extended(scanCode), out);
      return;
    }
  }
  const char final = sequence.back();
  const int number = firstParameter(std::string_view(sequence).substr(2, sequence.size() - 3));
  if (csi && final == '~') {
    for (const NumberedKey& key : numberedKeys) {
      if (key.number == number) {
        emit(extended(key.scanCode), out);
        return;
      }
    }
    return;
  }
  // After ESC [ a parameter other than 1 is no key: ESC [ 24 ; 80 R answers a
  // cursor-position request, it is not F3. 1 carries modifiers (ESC [ 1 ; 5 H).
  if (number < 0 || (csi && number > 1)) return;
  for (const FinalKey& key : finalKeys) {
    if (key.final == final && (key.csi || !csi)) {
      emit(key.key, out);
      return;
    }
  }
}

void KeyDecoder::resolveHalf(std::vector<KeyEvent>& out) {
  if (state_ == State::escape) {
    out.push_back(esc);
  } else if (state_ == State::csi && sequence_.size() == 2 && !overlong_) {
    out.push_back(esc);
    out.push_back('[');
  } else if (state_ == State::ss3 && sequence_.size() == 2) {
    emit(extended(altScanCode('O')), out);
  }
  state_ = State::ground;
  sequence_.clear();
  overlong_ = false;
}

void KeyDecoder::unicode(char32_t ch, std::vector<KeyEvent>& out) {
  constexpr std::array<char32_t, 5> shortest = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < shortest[static_cast<std::size_t>(utf8Length_)] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return;
  // Only printable code page 437 bytes: the pictures of the control bytes
  // (a pasted arrow, a note, a smiley) would otherwise act as Esc, Enter or
  // a Ctrl key.
  const int byte = unicodeToCp437(ch);
  if (byte < 0x20 || byte == 0x7F) return;
  out.push_back(static_cast<KeyEvent>(byte));
}

}  // namespace platform
