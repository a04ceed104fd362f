// The local ANSI interpreter.
#include "driver/term/ansi.h"

#include "driver/setup/caller_record.h"
#include "driver/term/term_state.h"
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace door {

namespace {

constexpr std::uint8_t esc = 0x1B;

// ANSI colour digit to PC colour: red and blue swap, and so do brown and cyan.
constexpr std::array<std::uint8_t, 8> pcColorOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The bytes that the idle state writes to the console unchanged and that the
// console shows as glyphs: everything but ESC, NUL, BS, TAB, FF, DEL (the
// interpreter's own) and CR, LF, BEL (the console's).
constexpr std::array<bool, 256> showsAsGlyph = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  for (int byte : {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B, 0x7F}) table[static_cast<std::size_t>(byte)] = false;
  return table;
}();

bool isParameterByte(std::uint8_t byte) { return isDigitChar(byte) || byte == ';'; }

void showHeldText();

// Console moves take 8-bit values; a target outside the window is ignored.
void moveBy(int column, int row) { platform::moveTo(column & 0xFF, row & 0xFF); }

void putRaw(std::uint8_t byte) { platform::consoleWrite(byte); }

std::uint8_t sgrApplied(std::uint8_t attribute, std::int16_t n) {
  if (n == 0) {
    attribute = 0x07;
  } else if (n == 1) {
    attribute |= 0x08;
  } else if (n == 5) {
    attribute |= 0x80;
  } else if (n >= 30 && n <= 37) {
    attribute = static_cast<std::uint8_t>((attribute & 0xF8) | pcColorOfAnsi[static_cast<std::size_t>(n - 30)]);
  } else if (n >= 40 && n <= 47) {
    attribute = static_cast<std::uint8_t>((attribute & 0x8F) | (pcColorOfAnsi[static_cast<std::size_t>(n - 40)] << 4));
  }
  return attribute;
}

// takeNumber on a view of the text, without copying what is left.
std::string_view takeNumberFrom(std::string_view text, std::int16_t& value) {
  std::uint16_t number = 0;
  std::size_t i = 0;
  while (i < text.size() && isDigitChar(static_cast<std::uint8_t>(text[i]))) {
    number = static_cast<std::uint16_t>(number * 10u + static_cast<unsigned>(text[i] - '0'));
    ++i;
  }
  value = static_cast<std::int16_t>(number);
  return text.substr(i);
}

// A whole sequence at text[at] (ESC "[" digit ...) as interpretText carries
// it out from the text; the index of its final byte, or 0 if there is none.
std::size_t wholeSequenceFinal(const std::uint8_t* bytes, std::size_t count, std::size_t at) {
  const std::size_t params = at + 2;
  if (params >= count || bytes[at + 1] != '[' || !isDigitChar(bytes[params])) return 0;
  std::size_t final = params;
  while (final < count && final - at < maxStringLength && isParameterByte(bytes[final])) ++final;
  if (final >= count || final - at >= maxStringLength || isParameterByte(bytes[final])) return 0;
  return final;
}

// The first byte at or after at that is below 20h or DEL (the bytes that
// may not show as glyphs), or count.
[[gnu::always_inline]] inline std::size_t nextControl(const std::uint8_t* bytes, std::size_t count, std::size_t at) {
#if defined(__SSE2__)
  const __m128i lastControl = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
  for (; at + 16 <= count; at += 16) {
    const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i stops =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(word, lastControl), word), _mm_cmpeq_epi8(word, del));
    if (const int found = _mm_movemask_epi8(stops); found != 0)
      return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
  if (at < count && count >= 16) {
    // The last sixteen bytes, those before at left out.
    const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - 16));
    const __m128i stops =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(word, lastControl), word), _mm_cmpeq_epi8(word, del));
    const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(stops)) >> (at - (count - 16));
    return found != 0 ? at + static_cast<std::size_t>(__builtin_ctz(found)) : count;
  }
#endif
  while (at < count && bytes[at] >= 0x20 && bytes[at] != 0x7F) ++at;
  return at;
}

// The end of the run of bytes that show as glyphs starting at bytes[at]:
// past the bytes nextControl passes over at speed, and the controls that
// show as glyphs too.
std::size_t glyphRunEnd(const std::uint8_t* bytes, std::size_t count, std::size_t at) {
  for (std::size_t end = at + 1;; ++end) {
    end = nextControl(bytes, count, end);
    if (end == count || !showsAsGlyph[bytes[end]]) return end;
  }
}

// The attribute after a colour sequence with these parameters.
std::uint8_t attributeAfter(std::uint8_t attribute, std::string_view params) {
  std::int16_t n = 0;
  for (;;) {
    params = takeNumberFrom(params, n);
    attribute = sgrApplied(attribute, n);
    if (params.empty() || params.front() != ';') return attribute;
    params.remove_prefix(1);
  }
}

// Carries out a complete sequence: params holds the parameter text, final
// the byte that ended it.
void carryOut(std::string_view params, std::uint8_t final) {
  std::int16_t n = 0;
  if (final == 'm') {
    // The colours, worked out on the attribute and set once.
    platform::setTextAttribute(attributeAfter(platform::textAttribute(), params));
    return;
  }
  const int column = platform::cursorColumn();
  const int row = platform::cursorRow();
  switch (final) {
    case 'H':
    case 'F': {
      std::int16_t targetRow = 0;
      params = takeNumberFrom(params, targetRow);
      if (params.empty() || params.front() != ';') {
        moveBy(1, targetRow);
        return;
      }
      params.remove_prefix(1);
      if (params.empty() || !isDigitChar(static_cast<std::uint8_t>(params.front()))) return;
      std::int16_t targetColumn = 0;
      takeNumberFrom(params, targetColumn);
      moveBy(targetColumn, targetRow);
      return;
    }
    case 'A':
      takeNumberFrom(params, n);
      moveBy(column, row - n);
      return;
    case 'B':
      takeNumberFrom(params, n);
      moveBy(column, row + n);
      return;
    case 'C':
      takeNumberFrom(params, n);
      moveBy(column + n, row);
      return;
    case 'D':
      takeNumberFrom(params, n);
      moveBy(column - n, row);
      return;
    case 'J':
      takeNumberFrom(params, n);
      if (n == 2) platform::clearWindow();
      return;
    default:
      return;  // s, u, K, n and every other final: dropped
  }
}

void idle(std::uint8_t byte) {
  switch (byte) {
    case esc:
      termState().ansiSequence.assign(1, static_cast<char>(esc));
      return;
    case 0x00:
      return;
    case 0x08:
    case 0x7F:
      if (platform::cursorColumn() > 1) {
        putRaw(0x08);
        putRaw(' ');
        putRaw(0x08);
      }
      return;
    case 0x09:
      // Blanks to the next tab stop. On the screen's last cell the cursor
      // stays put, so a blank that does not move it is the last.
      for (;;) {
        const int before = platform::cursorColumn();
        putRaw(' ');
        const int after = platform::cursorColumn();
        if (after % 8 == 1 || after == before) return;
      }
    case 0x0C:
      platform::clearWindow();
      return;
    default:
      putRaw(byte);
  }
}

void afterEscape(std::uint8_t byte) {
  if (byte == '[') {
    termState().ansiSequence += '[';
  } else if (byte == esc) {
    putRaw(esc);  // shown as its glyph; still one ESC pending
  } else {
    putRaw(esc);
    putRaw(byte);
    termState().ansiSequence.clear();
  }
}

void afterBracket(std::uint8_t byte) {
  if (isDigitChar(byte)) {
    termState().ansiSequence += static_cast<char>(byte);
    return;
  }
  const int column = platform::cursorColumn();
  const int row = platform::cursorRow();
  termState().ansiSequence.clear();
  switch (byte) {
    case 's':
      termState().savedCursorRow = static_cast<std::int16_t>(row);
      termState().savedCursorColumn = static_cast<std::int16_t>(column);
      return;
    case 'u':
      moveBy(termState().savedCursorColumn, termState().savedCursorRow);
      return;
    case 'K':
      platform::clearToEndOfLine();
      return;
    case 'H':
    case 'F':
      moveBy(1, 1);
      return;
    case 'A':
      moveBy(column, row - 1);
      return;
    case 'B':
      moveBy(column, row + 1);
      return;
    case 'C':
      moveBy(column + 1, row);
      return;
    case 'D':
      moveBy(column - 1, row);
      return;
    default:
      return;  // the sequence is dropped and the byte not shown
  }
}

void collecting(std::uint8_t byte) {
  if (isParameterByte(byte)) {
    if (termState().ansiSequence.size() < maxStringLength) termState().ansiSequence += static_cast<char>(byte);
    return;
  }
  // The actions never look at the sequence itself: it is cleared afterwards.
  carryOut(std::string_view(termState().ansiSequence).substr(2), byte);
  termState().ansiSequence.clear();
}

}  // namespace

bool isDigitChar(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

std::string takeNumber(std::string_view text, std::int16_t& value) { return std::string(takeNumberFrom(text, value)); }

namespace {

void interpretChar(std::uint8_t byte) {
  switch (termState().ansiSequence.size()) {
    case 0:
      idle(byte);
      return;
    case 1:
      afterEscape(byte);
      return;
    case 2:
      afterBracket(byte);
      return;
    default:
      collecting(byte);
  }
}

}  // namespace

void ansiPutChar(std::uint8_t byte) {
  showHeldText();
  interpretChar(byte);
}

namespace {

void interpretText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t count = text.size();
  std::size_t at = 0;
  while (at < count) {
    if (termState().ansiSequence.size() > 2 && isParameterByte(bytes[at])) {
      // Collecting: a run of parameter bytes is appended at once, as far as
      // the sequence's limit; the rest of the run is lost, as byte by byte.
      std::size_t end = at + 1;
      while (end < count && isParameterByte(bytes[end])) ++end;
      const std::size_t room = maxStringLength - std::min(maxStringLength, termState().ansiSequence.size());
      termState().ansiSequence.append(reinterpret_cast<const char*>(bytes + at), std::min(room, end - at));
      at = end;
      continue;
    }
    if (termState().ansiSequence.empty() && bytes[at] == esc) {
      // Idle, and a whole sequence with parameters in the text: carried out
      // from the text, as byte by byte it would be once collected.
      const std::size_t final = wholeSequenceFinal(bytes, count, at);
      if (final != 0) {
        carryOut(std::string_view(reinterpret_cast<const char*>(bytes + at + 2), final - at - 2), bytes[final]);
        at = final + 1;
        continue;
      }
    }
    if (!termState().ansiSequence.empty() || !showsAsGlyph[bytes[at]]) {
      interpretChar(bytes[at++]);
      continue;
    }
    // Idle, and a run of bytes that idle hands to the console unchanged: one
    // block write does what a byte at a time would.
    const std::size_t end = glyphRunEnd(bytes, count, at);
    platform::consoleWriteGlyphs(bytes + at, end - at);
    at = end;
  }
}

// What each number of a colour sequence does to the attribute, as sgrApplied
// does it: the bits kept, then the bits set. Numbers from 48 up change
// nothing.
struct SgrEffect {
  std::uint8_t keep = 0xFF;
  std::uint8_t set = 0;
};
constexpr std::size_t sgrEffectCount = 48;
constexpr std::array<SgrEffect, sgrEffectCount> sgrEffects = [] {
  std::array<SgrEffect, sgrEffectCount> effects{};
  effects[0] = {0x00, 0x07};
  effects[1] = {0xFF, 0x08};
  effects[5] = {0xFF, 0x80};
  for (std::size_t k = 0; k < 8; ++k) {
    effects[30 + k] = {0xF8, pcColorOfAnsi[k]};
    effects[40 + k] = {0x8F, static_cast<std::uint8_t>(pcColorOfAnsi[k] << 4)};
  }
  return effects;
}();

// first, then second.
constexpr SgrEffect followedBy(SgrEffect first, SgrEffect second) {
  return {static_cast<std::uint8_t>(first.keep & second.keep),
          static_cast<std::uint8_t>((first.set & second.keep) | second.set)};
}

// What a whole colour sequence does: its numbers from bytes[from] (after
// ESC "[") to its final byte, one after the other.
SgrEffect sequenceEffect(const std::uint8_t* bytes, std::size_t from) {
  SgrEffect effect;
  for (std::size_t at = from;; ++at) {
    std::uint16_t number = 0;
    for (; isDigitChar(bytes[at]); ++at) number = static_cast<std::uint16_t>(number * 10u + (bytes[at] - '0'));
    if (number < sgrEffectCount) effect = followedBy(effect, sgrEffects[number]);
    if (bytes[at] != ';') return effect;
  }
}

// The bytes as plain text sees them.
enum class PlainKind : std::uint8_t { glyph, passed, lineFeed, escape, other };
constexpr std::array<PlainKind, 256> plainKinds = [] {
  std::array<PlainKind, 256> kinds{};
  for (std::size_t byte = 0; byte < 256; ++byte) kinds[byte] = showsAsGlyph[byte] ? PlainKind::glyph : PlainKind::other;
  kinds['\r'] = kinds[0x00] = PlainKind::passed;
  kinds['\n'] = PlainKind::lineFeed;
  kinds[esc] = PlainKind::escape;
  return kinds;
}();

constexpr std::array<bool, 256> parameterBytes = [] {
  std::array<bool, 256> table{};
  for (std::size_t byte = '0'; byte <= '9'; ++byte) table[byte] = true;
  table[';'] = true;
  return table;
}();

// The first byte at or after at that is no parameter byte (a digit or ';'),
// or count; sixteen bytes at once where the text has them.
[[gnu::always_inline]] inline std::size_t parameterEnd(const std::uint8_t* bytes, std::size_t count, std::size_t at) {
#if defined(__SSE2__)
  if (at + 16 <= count) {
    const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i fromZero = _mm_sub_epi8(word, _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
    const __m128i parameters = _mm_or_si128(digits, _mm_cmpeq_epi8(word, _mm_set1_epi8(';')));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(parameters)) & 0xFFFFu;
    if (others != 0) return at + static_cast<std::size_t>(__builtin_ctz(others));
    at += 16;
  }
#endif
  while (at < count && parameterBytes[bytes[at]]) ++at;
  return at;
}

// How much text is held back at most before it is shown.
constexpr std::size_t heldTextLimit = 64 * 1024;

// Whether text, read from the idle state, is only glyphs, CR, LF, NUL and
// whole sequences that set colours or move the cursor within its row: text
// that moves the cursor down only, changes nothing but the cells, the cursor
// and the attribute, and leaves the interpreter idle. attribute is carried
// through its colour sequences; lineEnds counts its LFs.
bool isPlainText(std::string_view text, std::uint8_t& attribute, std::size_t& lineEnds) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t count = text.size();
  // Where the last colour sequences' numbers start, the newest at
  // colourStarts[(colours - 1) % size]: only the last few can still count,
  // since a 0 or a foreground, a background, bold and blink set after them
  // leave nothing of what came before.
  std::array<std::size_t, 16> colourStarts;  // only those written are read
  std::size_t colours = 0;
  for (std::size_t at = nextControl(bytes, count, 0); at < count; at = nextControl(bytes, count, at)) {
    switch (plainKinds[bytes[at]]) {
      case PlainKind::glyph:
      case PlainKind::passed:
        ++at;
        continue;
      case PlainKind::lineFeed:
        ++lineEnds;
        ++at;
        continue;
      case PlainKind::escape:
        break;
      case PlainKind::other:
        return false;
    }
    if (at + 2 >= count || bytes[at + 1] != '[' || !isDigitChar(bytes[at + 2])) return false;
    // A whole sequence as wholeSequenceFinal finds it.
    const std::size_t limit = std::min(count, at + maxStringLength);
    const std::size_t final = parameterEnd(bytes, count, at + 3);
    if (final >= limit) return false;
    if (bytes[final] == 'm')
      colourStarts[colours++ % colourStarts.size()] = at + 2;
    else if (bytes[final] != 'C' && bytes[final] != 'D')
      return false;
    at = final + 1;
  }
  // The colours worked out from the last sequence back, as far as any of
  // the attribute is still open; all of them when the last few leave some.
  SgrEffect effect;
  std::size_t back = 0;
  for (; back < std::min(colours, colourStarts.size()) && effect.keep != 0; ++back)
    effect = followedBy(sequenceEffect(bytes, colourStarts[(colours - 1 - back) % colourStarts.size()]), effect);
  if (effect.keep != 0 && back < colours) {
    effect = {};
    for (std::size_t at = 0; at < count; ++at)
      if (bytes[at] == esc) {
        std::size_t final = at + 2;
        while (isParameterByte(bytes[final])) ++final;
        if (bytes[final] == 'm') effect = followedBy(effect, sequenceEffect(bytes, at + 2));
        at = final;
      }
  }
  attribute = static_cast<std::uint8_t>((attribute & effect.keep) | effect.set);
  return true;
}

// Shows the held text. Text followed by a window's height of LFs has left
// nothing on the console that can still be seen: the rows it wrote have all
// scrolled away. So a lead that itself holds a window's height of LFs and
// ends in CR LF is passed over: it leaves the cursor at the window's bottom
// left and the attribute its colour sequences set; the rest is shown.
void showHeldText() {
  platform::holdConsoleOutput(nullptr);
  TermState& state = termState();
  if (state.heldText.empty()) return;
  const std::size_t height = static_cast<std::size_t>(platform::windowBottom() - platform::windowTop() + 1);
  std::size_t from = 0;
  // The newest piece's end with a window's height of LFs after it.
  const std::size_t ends = std::min(state.heldEndCount, state.heldEnds.size());
  for (std::size_t back = 1; back <= ends; ++back) {
    const TermState::HeldEnd& end = state.heldEnds[(state.heldEndCount - back) % state.heldEnds.size()];
    if (state.heldLineEnds - end.lineEnds < height) continue;
    if (end.lineEnds >= height) {
      platform::setTextAttribute(end.attribute);
      platform::moveTo(1, static_cast<int>(height));
      from = end.lineFeedAt + 1;
    }
    break;
  }
  interpretText(std::string_view(state.heldText).substr(from));
  state.heldText.clear();
  state.heldLineEnds = 0;
  state.heldEndCount = 0;
}

// The first text held back: the console shows it before anything else uses
// the console. Room for the limit and what the last text and colours bring
// past it, so that the string never grows by doubling.
void startHolding(TermState& state) {
  platform::holdConsoleOutput(showHeldText);
  if (state.heldText.capacity() == 0) state.heldText.reserve(heldTextLimit + 2 * maxStringLength);
}

}  // namespace

void ansiPutText(std::string_view text) {
  TermState& state = termState();
  if (text.empty()) return;
  if (state.ansiSequence.empty()) {
    const bool holding = !state.heldText.empty();
    std::uint8_t attribute = holding ? state.heldAttribute : platform::textAttribute();
    std::size_t lineEnds = 0;
    if (isPlainText(text, attribute, lineEnds)) {
      if (!holding) startHolding(state);
      state.heldText.append(text);
      state.heldAttribute = attribute;
      state.heldLineEnds += lineEnds;
      if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
        state.heldEnds[state.heldEndCount++ % state.heldEnds.size()] = {state.heldText.size() - 1, state.heldLineEnds,
                                                                         attribute};
      if (state.heldText.size() >= heldTextLimit) showHeldText();
      return;
    }
  }
  showHeldText();
  interpretText(text);
}

void ansiSetColour(std::uint8_t attribute, std::string_view sequence) {
  TermState& state = termState();
  if (!state.ansiSequence.empty()) {
    interpretText(sequence);
  } else if (!state.heldText.empty()) {
    state.heldText.append(sequence);
    state.heldAttribute = attribute;
  } else {
    platform::setTextAttribute(attribute);
  }
}

std::uint8_t ansiPutLine(std::string_view text, bool colours, std::size_t (*sequenceOf)(int attribute, char* out)) {
  constexpr std::uint8_t normal = 0x07;
  TermState& state = termState();
  if (state.ansiSequence.empty()) {
    const bool holding = !state.heldText.empty();
    std::uint8_t attribute = holding ? state.heldAttribute : platform::textAttribute();
    std::size_t lineEnds = 0;
    if (isPlainText(text, attribute, lineEnds)) {
      // Held as the four writes would hold it, in one go.
      if (!holding) startHolding(state);
      std::array<char, 2 * 32 + 2> end{};
      std::size_t n = colours ? sequenceOf(normal, end.data()) : 0;
      end[n++] = '\r';
      end[n++] = '\n';
      const std::size_t lineFeedAt = state.heldText.size() + text.size() + n - 1;
      if (colours) n += sequenceOf(attribute, end.data() + n);
      state.heldText.append(text);
      state.heldText.append(end.data(), n);
      state.heldLineEnds += lineEnds + 1;
      state.heldEnds[state.heldEndCount++ % state.heldEnds.size()] = {lineFeedAt, state.heldLineEnds,
                                                                       colours ? normal : attribute};
      state.heldAttribute = attribute;
      if (state.heldText.size() >= heldTextLimit) showHeldText();
      return attribute;
    }
  }
  std::array<char, 32> sequence{};
  ansiPutText(text);
  const std::uint8_t left = ansiAttribute();
  if (colours) ansiSetColour(normal, std::string_view(sequence.data(), sequenceOf(normal, sequence.data())));
  ansiPutText("\r\n");
  if (colours) ansiSetColour(left, std::string_view(sequence.data(), sequenceOf(left, sequence.data())));
  return left;
}

std::uint8_t ansiAttribute() { return termState().heldText.empty() ? platform::textAttribute() : termState().heldAttribute; }

const std::string& ansiSequence() { return termState().ansiSequence; }

}  // namespace door
