// The key decoder: terminal bytes to PC key codes. Every case runs three ways
// (all at once, byte by byte, split in two at every offset), since a terminal
// write can be cut anywhere on its way to the door.
#include "platform/common/keydecode.h"
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ctrlBreakEvent;
using platform::KeyDecoder;
using platform::KeyEvent;
using Keys = std::vector<KeyEvent>;
namespace scan = platform::scan;

constexpr KeyEvent escKey = 27;
constexpr KeyEvent altO = 0x18;

Keys ext(std::uint8_t scanCode) { return {0, scanCode}; }

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  Keys keys;         // what the bytes give at once
  bool waits;        // the end is the start of a sequence that waits for the pause
  Keys afterPause;   // what the pause then gives
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decoding : public ::testing::TestWithParam<DecodeCase> {
 protected:
  // Feeds the pieces in turn and checks the result of the whole.
  void check(const std::vector<std::string>& pieces, const std::string& how) {
    const DecodeCase& c = GetParam();
    KeyDecoder decoder;
    Keys out;
    for (const std::string& piece : pieces) decoder.feed(piece, out);
    EXPECT_EQ(out, c.keys) << how;
    EXPECT_EQ(decoder.waiting(), c.waits) << how;
    out.clear();
    decoder.pauseElapsed(out);
    EXPECT_EQ(out, c.afterPause) << how;
    EXPECT_FALSE(decoder.waiting()) << how;
  }
};

TEST_P(Decoding, AllAtOnce) { check({GetParam().bytes}, "all at once"); }

TEST_P(Decoding, ByteByByte) {
  std::vector<std::string> pieces;
  for (char c : GetParam().bytes) pieces.emplace_back(1, c);
  check(pieces, "byte by byte");
}

TEST_P(Decoding, SplitAtEveryOffset) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t at = 1; at < bytes.size(); ++at)
    check({bytes.substr(0, at), bytes.substr(at)}, "split at " + std::to_string(at));
}

const std::string esc = "\x1b";
const std::string csi = "\x1b[";
const std::string ss3 = "\x1bO";

// A sequence of exactly n bytes that names Home: ESC [ 1 ; 0...0 H.
std::string homeOfLength(std::size_t n) { return csi + "1;" + std::string(n - 5, '0') + "H"; }

const DecodeCase cases[] = {
    {"PlainText", "aZ 1~", {'a', 'Z', ' ', '1', '~'}, false, {}},
    {"CarriageReturnIsEnter", "\r", {13}, false, {}},
    {"LineFeedIsEnter", "\n", {13}, false, {}},
    {"CrLfIsOneEnter", "a\r\nb", {'a', 13, 'b'}, false, {}},
    {"TwoCrsAreTwoEnters", "\r\r\n", {13, 13}, false, {}},
    {"TwoLfsAreTwoEnters", "\n\n", {13, 13}, false, {}},
    {"LfAfterAnotherByteIsEnter", "\rx\n", {13, 'x', 13}, false, {}},
    {"DeleteAndBackspaceAreBackspace", "\x7f\b", {8, 8}, false, {}},
    {"Tab", "\t", {9}, false, {}},
    {"CtrlLettersPassThrough", "\x01\x1a", {1, 26}, false, {}},
    {"NulIsDropped", std::string("a\0b", 3), {'a', 'b'}, false, {}},
    {"CtrlCIsCtrlBreak", "a\x03" "b", {'a', ctrlBreakEvent, 'b'}, false, {}},

    {"HomeVt220", csi + "1~", ext(scan::home), false, {}},
    {"HomeRxvt", csi + "7~", ext(scan::home), false, {}},
    {"HomeCsi", csi + "H", ext(scan::home), false, {}},
    {"HomeSs3", ss3 + "H", ext(scan::home), false, {}},
    {"EndVt220", csi + "4~", ext(scan::end), false, {}},
    {"EndRxvt", csi + "8~", ext(scan::end), false, {}},
    {"EndCsi", csi + "F", ext(scan::end), false, {}},
    {"EndSs3", ss3 + "F", ext(scan::end), false, {}},
    {"F1ToF4Ss3", ss3 + "P" + ss3 + "Q" + ss3 + "R" + ss3 + "S",
     ext(scan::f1) + ext(scan::f2) + ext(scan::f3) + ext(scan::f4), false, {}},
    {"F1ToF4Numbered", csi + "11~" + csi + "12~" + csi + "13~" + csi + "14~",
     ext(scan::f1) + ext(scan::f2) + ext(scan::f3) + ext(scan::f4), false, {}},
    {"F1ToF5LinuxConsole", csi + "[A" + csi + "[B" + csi + "[C" + csi + "[D" + csi + "[E",
     ext(scan::f1) + ext(scan::f2) + ext(scan::f3) + ext(scan::f4) + ext(scan::f5), false, {}},
    {"F5ToF10", csi + "15~" + csi + "17~" + csi + "18~" + csi + "19~" + csi + "20~" + csi + "21~",
     ext(scan::f5) + ext(scan::f6) + ext(scan::f7) + ext(scan::f8) + ext(scan::f9) + ext(scan::f10), false, {}},
    {"ArrowsCsi", csi + "A" + csi + "B" + csi + "C" + csi + "D",
     ext(scan::up) + ext(scan::down) + ext(scan::right) + ext(scan::left), false, {}},
    {"ArrowsSs3", ss3 + "A" + ss3 + "B" + ss3 + "C" + ss3 + "D",
     ext(scan::up) + ext(scan::down) + ext(scan::right) + ext(scan::left), false, {}},
    {"InsDelPgUpPgDn", csi + "2~" + csi + "3~" + csi + "5~" + csi + "6~",
     ext(scan::insert) + ext(scan::del) + ext(scan::pageUp) + ext(scan::pageDown), false, {}},
    {"ModifiedKeysMapByKey", csi + "1;5H" + csi + "15;2~" + csi + "1;2P" + csi + "3;5~" + ss3 + "5A",
     ext(scan::home) + ext(scan::f5) + ext(scan::f1) + ext(scan::del) + ext(scan::up), false, {}},
    {"KeypadApplicationMode", ss3 + "p" + ss3 + "y" + ss3 + "M" + ss3 + "k", {'0', '9', 13, '+'}, false, {}},

    {"AltLetters", esc + "a" + esc + "d" + esc + "D" + esc + "q" + esc + "m" + esc + "z",
     ext(0x1E) + ext(scan::altD) + ext(scan::altD) + ext(0x10) + ext(0x32) + ext(0x2C), false, {}},
    {"EscThenDigitIsEscAndDigit", esc + "1", {escKey, '1'}, false, {}},
    {"EscThenEnter", esc + "\r", {escKey, 13}, false, {}},
    {"EscThenCtrlC", esc + "\x03", {escKey, ctrlBreakEvent}, false, {}},
    {"EscThenUtf8", esc + "\xc3\xa9", {escKey, 0x82}, false, {}},

    {"UnknownNumberedDropped", csi + "23~" + csi + "200~" + "x", {'x'}, false, {}},
    {"PrivateRepliesDropped", csi + "?1;2c" + csi + "<0;3;4M" + "x", {'x'}, false, {}},
    {"CursorReportIsNotF3", csi + "24;80R" + "x", {'x'}, false, {}},
    {"UnknownFinalsDropped", csi + "Z" + csi + "5H" + ss3 + "Z" + csi + "[x" + "y", {'y'}, false, {}},
    {"HugeNumberDropped", csi + "99999999999999999999~" + "x", {'x'}, false, {}},
    {"LongParameterRunDropped", csi + std::string(1000, '1') + "~x", {'x'}, false, {}},
    {"SequenceAtTheBound", homeOfLength(platform::maxSequenceBytes), ext(scan::home), false, {}},
    {"SequenceOverTheBound", homeOfLength(platform::maxSequenceBytes + 1) + "x", {'x'}, false, {}},

    {"LoneEsc", esc, {}, true, {escKey}},
    {"TwoEscs", esc + esc, {escKey}, true, {escKey}},
    {"HalfCsiIsEscAndBracket", "a" + csi, {'a'}, true, {escKey, '['}},
    {"HalfSs3IsAltO", ss3, {}, true, ext(altO)},
    {"LongerHalfIsDropped", csi + "1;", {}, true, {}},
    {"HalfLinuxFunctionIsDropped", csi + "[", {}, true, {}},
    {"CsiCutByControl", csi + "\x7f", {escKey, '[', 8}, false, {}},
    {"LongerCsiCutByCtrlC", csi + "1\x03", {ctrlBreakEvent}, false, {}},
    {"Ss3CutByEnter", ss3 + "\r", ext(altO) + Keys{13}, false, {}},
    {"EscInsideCsiStartsAfresh", csi + "1" + csi + "A", ext(scan::up), false, {}},

    {"Utf8TwoBytes", "\xc3\xa9\xc3\xbc", {0x82, 0x81}, false, {}},          // é ü
    {"Utf8ThreeBytes", "\xe2\x96\x91\xe2\x95\x90", {0xB0, 0xCD}, false, {}},  // ░ ═
    {"Utf8NoBreakSpace", "\xc2\xa0", {0xFF}, false, {}},
    {"Utf8ControlPicturesDropped", "\xe2\x98\xba\xe2\x86\x90\xe2\x99\xaa\xe2\x99\xa5x", {'x'}, false, {}},  // ☺ ← ♪ ♥
    {"Utf8WithoutCp437Dropped", "\xe2\x82\xac\xf0\x9f\x98\x80x", {'x'}, false, {}},  // € 😀
    {"Utf8Invalid", "\x80\xc0\xaf\xed\xa0\x80\xff\xe0\x80\x80x", {'x'}, false, {}},
    {"Utf8CutShort", "\xc3" "a\xe2\x96" "\r", {'a', 13}, false, {}},
    {"Utf8IncompleteAtEndWaitsWithoutPause", "\xe2\x96", {}, false, {}},
};

INSTANTIATE_TEST_SUITE_P(KeyDecoder, Decoding, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<DecodeCase>& row) { return row.param.name; });

TEST(KeyDecoderPause, TheEscapePauseSeparatesEscFromTheNextKey) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed(esc, out);
  EXPECT_TRUE(out.empty());
  decoder.pauseElapsed(out);
  decoder.feed("a", out);
  decoder.feed(ss3, out);
  decoder.pauseElapsed(out);
  decoder.feed("P", out);
  EXPECT_EQ(out, Keys({escKey, 'a'}) + ext(altO) + Keys{'P'});
}

TEST(KeyDecoderPause, APauseDoesNotCutACharacter) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\xe2\x96", out);
  decoder.pauseElapsed(out);
  decoder.feed("\x91", out);
  EXPECT_EQ(out, Keys{0xB0});
}

TEST(KeyDecoderPause, APauseWithNothingWaitingGivesNothing) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("a", out);
  decoder.pauseElapsed(out);
  EXPECT_EQ(out, Keys{'a'});
}

TEST(KeyDecoderAddedSequences, AreTriedBeforeTheBuiltInOnes) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed(csi + "25~", out);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(decoder.addSequence(csi + "25~", scan::f1));
  ASSERT_TRUE(decoder.addSequence(ss3 + "w", scan::home));  // built in as keypad 7
  for (char c : csi + "25~" + ss3 + "w") decoder.feed(std::string(1, c), out);
  EXPECT_EQ(out, ext(scan::f1) + ext(scan::home));
}

TEST(KeyDecoderAddedSequences, OnlyCsiAndSs3ShapesAreTaken) {
  KeyDecoder decoder;
  for (const std::string& bytes : {esc + "x", std::string("abc"), csi, csi + "1", ss3 + "\r", std::string("\x1b[[A"),
                                   homeOfLength(platform::maxSequenceBytes + 1)})
    EXPECT_FALSE(decoder.addSequence(bytes, scan::f1)) << bytes.substr(1);
  EXPECT_TRUE(decoder.addSequence(homeOfLength(platform::maxSequenceBytes), scan::f1));
}

}  // namespace
