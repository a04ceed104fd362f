// The caller's charset: the code page 437 tables against independent
// sources, the sending rule, the decoding of what a UTF-8 caller types, the
// receive ring on a UTF-8 line, and the probe of an "auto" line.
#include "door_fixture.h"

#include "driver/serial/charset.h"
#include "driver/setup/settings.h"
#include "driver/supervise/sysop_keys.h"
#include "driver/term/charset_probe.h"
#include "driver/term/file_display.h"
#include "driver/term/input.h"
#include "driver/term/output.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "tests/support/cp437_reference.h"

#include <string>
#include <vector>

namespace {

using namespace testing_door;
using qrib_test::pcPictures;
using qrib_test::pythonCp437;
namespace fake = platform::fake;

std::uint8_t pictureByte(std::size_t index) { return static_cast<std::uint8_t>(index < 31 ? index + 1 : 0x7F); }

std::string utf8Of(const platform::Utf8Glyph& glyph) { return std::string(glyph.bytes.data(), glyph.length); }

TEST(Cp437Table, HighHalfMatchesPythonsCodec) {
  for (std::size_t i = 0; i < 128; ++i) {
    const auto byte = static_cast<std::uint8_t>(0x80 + i);
    EXPECT_EQ(platform::cp437Glyph(byte), pythonCp437[i].ch) << "byte " << int{byte};
    EXPECT_EQ(utf8Of(platform::cp437GlyphUtf8(byte)), pythonCp437[i].utf8) << "byte " << int{byte};
    EXPECT_EQ(platform::unicodeToCp437(pythonCp437[i].ch), byte) << "byte " << int{byte};
  }
}

TEST(Cp437Table, ControlBytesHaveThePcPictures) {
  for (std::size_t i = 0; i < 32; ++i) {
    const std::uint8_t byte = pictureByte(i);
    EXPECT_EQ(platform::cp437Glyph(byte), pcPictures[i].ch) << "byte " << int{byte};
    EXPECT_EQ(utf8Of(platform::cp437GlyphUtf8(byte)), pcPictures[i].utf8) << "byte " << int{byte};
    EXPECT_EQ(platform::unicodeToCp437(pcPictures[i].ch), byte) << "byte " << int{byte};
  }
}

TEST(Cp437Table, AsciiIsItselfAndOtherCharactersHaveNoByte) {
  for (char32_t ch = 0x20; ch < 0x7F; ++ch) {
    EXPECT_EQ(utf8Of(platform::cp437GlyphUtf8(static_cast<std::uint8_t>(ch))), std::string(1, static_cast<char>(ch)));
    EXPECT_EQ(platform::unicodeToCp437(ch), static_cast<int>(ch));
  }
  EXPECT_EQ(utf8Of(platform::cp437GlyphUtf8(0)), " ");
  for (char32_t ch : {U'\u20AC', U'\u00C0', U'\u0080', U'\uFFFD', U'\U0001F600', U'\u2589'})
    EXPECT_EQ(platform::unicodeToCp437(ch), -1) << static_cast<unsigned>(ch);
}

// Runs a byte stream through a converter whole, one byte at a time, and
// split in two at every offset: the three must agree.
template <typename Convert>
void expectSplitAnywhere(const std::string& input, const std::string& expected, Convert convert) {
  EXPECT_EQ(convert(std::vector<std::string>{input}), expected) << "whole";
  std::vector<std::string> bytes;
  for (char c : input) bytes.emplace_back(1, c);
  EXPECT_EQ(convert(bytes), expected) << "byte by byte";
  for (std::size_t at = 1; at < input.size(); ++at)
    EXPECT_EQ(convert(std::vector<std::string>{input.substr(0, at), input.substr(at)}), expected) << "split at " << at;
}

struct ConversionCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::string name(const ::testing::TestParamInfo<ConversionCase>& row) { return row.param.name; }

class SendingToAUtf8Caller : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SendingToAUtf8Caller, ConvertsByWhereTheTerminalStands) {
  expectSplitAnywhere(GetParam().input, GetParam().expected, [](const std::vector<std::string>& pieces) {
    door::SendPhase phase = door::SendPhase::ground;
    std::string out;
    for (const std::string& piece : pieces) door::appendUtf8ForCaller(phase, piece, out);
    return out;
  });
}

const std::string esc = "\x1b";
const std::string smiley = "\xe2\x98\xba", triangle = "\xe2\x96\xb2", pointer = "\xe2\x96\xba", house = "\xe2\x8c\x82";
const std::string eAcute = "\xc3\xa9", fullBlock = "\xe2\x96\x88", shade = "\xe2\x96\x91", horizontal = "\xe2\x94\x80";

INSTANTIATE_TEST_SUITE_P(
    Rule, SendingToAUtf8Caller,
    ::testing::Values(
        ConversionCase{"AsciiUnchanged", "Hello, world! ~{}", "Hello, world! ~{}"},
        ConversionCase{"TerminalControlsPass", "\a\b\t\n\f\r", "\a\b\t\n\f\r"},
        ConversionCase{"OtherLowBytesAreTheirPictures", "\x01\x10\x1e\x7f", smiley + pointer + triangle + house},
        ConversionCase{"VerticalTabIsAPicture", "\x0b", "\xe2\x99\x82"},
        ConversionCase{"XonAndXoffBytesArePictures", "\x11\x13", "\xe2\x97\x84\xe2\x80\xbc"},
        ConversionCase{"NulIsABlank", std::string(1, '\0') + "x", " x"},
        ConversionCase{"HighBytesAreTheirGlyphs", "\x82\xb0\xc4\xdb\xff", eAcute + shade + horizontal + fullBlock + "\xc2\xa0"},
        ConversionCase{"ColourSequencePasses", esc + "[0;1;33;40m\xdb", esc + "[0;1;33;40m" + fullBlock},
        ConversionCase{"ThePlainProbePasses", esc + "[6n\b \b\b \b", esc + "[6n\b \b\b \b"},
        ConversionCase{"CursorPositionPassesThenText", esc + "[10;5H\x01", esc + "[10;5H" + smiley},
        ConversionCase{"ShortEscapesPass", esc + "7" + esc + "(B" + esc + "8\x1e", esc + "7" + esc + "(B" + esc + "8" + triangle},
        ConversionCase{"ControlInsideASequencePasses", esc + "[1\x01;2\x7fH\x01", esc + "[1\x01;2\x7fH" + smiley},
        ConversionCase{"CancelEndsASequence", esc + "[1\x18\x01", esc + "[1\x18" + smiley},
        ConversionCase{"EscInsideASequenceStartsAfresh", esc + "[1" + esc + "[2J\x01", esc + "[1" + esc + "[2J" + smiley},
        ConversionCase{"HighByteEndsASequenceAsText", esc + "[1\x82\x01", esc + "[1" + eAcute + smiley},
        ConversionCase{"EscAtTheEndWaitsForItsSequence", "a" + esc, "a" + esc}),
    name);

class DecodingTyping : public ::testing::TestWithParam<ConversionCase> {};

// The keys of the pieces; after "|", what the bytes still held at the end
// give once their rest is given up.
std::string decodeTyping(const std::vector<std::string>& pieces) {
  door::TypingDecoder decoder;
  std::string out;
  door::DecodedBytes bytes{};
  for (const std::string& piece : pieces) {
    for (char c : piece) {
      const std::size_t count = door::decodeTyping(decoder, static_cast<std::uint8_t>(c), bytes);
      out.append(reinterpret_cast<const char*>(bytes.data()), count);
    }
  }
  out += '|';
  const std::size_t count = door::endTypedCharacter(decoder, bytes);
  out.append(reinterpret_cast<const char*>(bytes.data()), count);
  return out;
}

TEST_P(DecodingTyping, GivesTheCp437BytesOfWhatWasTyped) {
  expectSplitAnywhere(GetParam().input, GetParam().expected, decodeTyping);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, DecodingTyping,
    ::testing::Values(
        ConversionCase{"AsciiAndControlsAsThemselves", std::string("ab\r\n\b\x7f\t") + '\0', std::string("ab\r\n\b\x7f\t") + '\0' + "|"},
        ConversionCase{"CursorReportPasses", esc + "[24;80R", esc + "[24;80R|"},
        ConversionCase{"TwoByteCharacters", eAcute + "\xc3\xbc\xc3\x91", "\x82\x81\xa5|"},
        ConversionCase{"ThreeByteCharacters", shade + horizontal + "\xe2\x95\x94" + fullBlock, "\xb0\xc4\xc9\xdb|"},
        ConversionCase{"NoBreakSpace", "\xc2\xa0", "\xff|"},
        ConversionCase{"CafeUmlautShade", "Caf" + eAcute + " \xc3\xbc " + shade, "Caf\x82 \x81 \xb0|"},
        ConversionCase{"CharactersCp437LacksAreQuestionMarks", "\xe2\x82\xac\xf0\x9f\x98\x80\xc3\x80x", "???x|"},
        ConversionCase{"PicturesOfControlBytesAreQuestionMarks", smiley + "\xe2\x99\xaa\xe2\x86\x90\xe2\x80\xbc" + house, "?????|"},
        // A code page 437 caller's bytes stay as they are.
        ConversionCase{"Cp437TypingUnchanged", "Caf\x82 \x81 \xb0", "Caf\x82 \x81 \xb0|"},
        ConversionCase{"StrayContinuationBytes", "\x80\xbf" "a", "\x80\xbf" "a|"},
        ConversionCase{"BytesThatBeginNoCharacter", "\xc0\xc1\xf5\xff" "a", "\xc0\xc1\xf5\xff" "a|"},
        ConversionCase{"OverlongForms", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf|"},
        ConversionCase{"Surrogate", "\xed\xa0\x80" "a", "\xed\xa0\x80" "a|"},
        ConversionCase{"AboveTheLastCode", "\xf4\x90\x80\x80" "a", "\xf4\x90\x80\x80" "a|"},
        ConversionCase{"FourByteCharacter", "\xf0\x9f\x98\x80" "a", "?a|"},
        ConversionCase{"CutShortByAKey", "\xc3" "a\xe2\x96\r", "\xc3" "a\xe2\x96\r|"},
        ConversionCase{"CutShortByAnotherCharacter", "\xc3" + eAcute + "\xe2\x96" + shade, "\xc3\x82\xe2\x96\xb0|"},
        ConversionCase{"CutShortByEsc", "\xe2" + esc + "[1;1R", "\xe2" + esc + "[1;1R|"},
        // Box drawing typed in code page 437: leads that no continuation follows.
        ConversionCase{"Cp437BoxDrawingRun", "\xc4\xcd\xda" "a", "\xc4\xcd\xda" "a|"},
        ConversionCase{"LoneLeadAtTheEndIsHeldThenGiven", "a\xc4", "a|\xc4"},
        ConversionCase{"IncompleteAtTheEndIsHeldThenGiven", "a\xf0\x9f\x98", "a|\xf0\x9f\x98"}),
    name);

// The line of a caller whose charset setting is given.
class CallerLine : public DoorTest {
 protected:
  void open(const std::string& charset, std::int32_t rate = 9600) {
    door::putSetting(*door::findSetting("charset"), charset);
    makeRemote(rate, true);
    fake::takeLineSent();
  }
  // The keys the caller's bytes make, as the door reads them.
  std::string received() {
    std::string got;
    while (door::callerKeyWaiting()) got += static_cast<char>(door::receiveCallerKey());
    return got;
  }
  std::size_t deliver(const std::string& bytes) {
    return door::serialInterrupt(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
};

TEST_F(CallerLine, Cp437IsTheDefaultAndSendsTheBytesAsTheyAre) {
  makeRemote(9600, true);
  fake::takeLineSent();
  EXPECT_EQ(door::callerCharset(), door::Charset::cp437);
  door::writeText("\x01\xdb\x82");
  EXPECT_EQ(fake::takeLineSent(), "\x01\xdb\x82");
  // Typing is decoded whatever the setting: a UTF-8 e acute is 82h.
  fake::callerSends(eAcute + "\x82");
  EXPECT_EQ(received(), "\x82\x82");
}

TEST_F(CallerLine, Utf8SendsGlyphsAndKeepsThePhaseAcrossSends) {
  open("utf8");
  EXPECT_EQ(door::callerCharset(), door::Charset::utf8);
  door::setColor(14, 1);
  door::writeText("\x01 \xdb");
  door::sendText("\x1b[");
  door::sendText("1;1H\x1e");
  door::sendByte(0x82);
  EXPECT_EQ(fake::takeLineSent(), "\x1b[0;1;33;44m" + smiley + " " + fullBlock + "\x1b[1;1H" + triangle + eAcute);
  // The local screen keeps the code page 437 bytes.
  EXPECT_EQ(screenRow(1).substr(0, 3), "\x01 \xdb");
}

// A character split between reads is still one when its rest follows at
// once; a lead byte that no rest follows is a code page 437 byte, soon.
struct TypingCase {
  const char* name;
  const char* charset;
  int restAfterMs;  // when the second read comes
  std::string first;
  std::string rest;
  std::string keys;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TypingAcrossReads : public CallerLine, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingAcrossReads, ComesOutAsCp437) {
  const TypingCase& c = GetParam();
  fake::setTimeOfDay(10, 0, 0);
  door::noteDoorStartTime();
  open(c.charset);
  fake::callerSends(c.first);
  fake::callerSendsAt(fake::nowMs() + c.restAfterMs, c.rest);
  std::string got;
  while (got.size() < c.keys.size()) got += static_cast<char>(door::getKey());
  EXPECT_EQ(got, c.keys);
  EXPECT_FALSE(door::callerKeyWaiting());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, TypingAcrossReads,
    ::testing::Values(TypingCase{"Utf8SplitOnAUtf8Line", "utf8", 20, "Caf\xc3", "\xa9 \xe2\x94\x80\xe2\x82\xac", "Caf\x82 \xc4?"},
                      TypingCase{"Utf8SplitOnACp437Line", "cp437", 20, "\xe2\x96", "\x91", "\xb0"},
                      TypingCase{"Cp437BoxByteThenAPause", "cp437", 1'000, "\xc4", "x", "\xc4x"},
                      TypingCase{"Cp437BoxBytesOnAUtf8Line", "utf8", 1'000, "\xda", "\xbf", "\xda\xbf"}),
    [](const auto& p) { return std::string(p.param.name); });

// The lead byte alone is given within the gap, not at the next key.
TEST_F(CallerLine, ALoneLeadByteIsGivenSoon) {
  open("cp437");
  fake::callerSends("\xc4");
  const std::int64_t sent = fake::nowMs();
  EXPECT_EQ(door::getKey(), 0xC4);
  EXPECT_LE(fake::nowMs() - sent, 3 * 55);
}

TEST_F(CallerLine, XonAndXoffAreActedOnInsideACharacter) {
  open("utf8");
  EXPECT_EQ(deliver("\xc3\x13"), 2u);
  EXPECT_TRUE(door::callerHoldsSending());
  EXPECT_EQ(deliver("\x11\xa9"), 2u);
  EXPECT_FALSE(door::callerHoldsSending());
  EXPECT_EQ(received(), "\x82");
  // A continuation byte lifts XOFF like any other byte.
  deliver("\xc3\x13\xa9");
  EXPECT_FALSE(door::callerHoldsSending());
  EXPECT_EQ(received(), "\x82");
}

// The ring holds the caller's bytes as they came, one slot each; a
// character is decoded as the door reads it, whatever the ring held back.
TEST_F(CallerLine, AFullRingHoldsBackTheRestOfACharacter) {
  open("utf8");
  EXPECT_EQ(deliver(std::string(1022, 'x') + "\xc3"), 1023u);
  EXPECT_EQ(deliver("\xa9"), 0u);
  door::receiveByte();
  EXPECT_EQ(deliver("\xa9"), 1u);
  EXPECT_EQ(received(), std::string(1021, 'x') + "\x82");
}

TEST_F(CallerLine, ReopeningTakesTheSettingAgain) {
  open("utf8");
  door::closePort();
  door::putSetting(*door::findSetting("charset"), "cp437");
  door::openPort(1);
  EXPECT_EQ(door::callerCharset(), door::Charset::cp437);
}

// ---- the probe of an "auto" line

const std::string ansiProbe = "\x1b[6n\b \b\b \b\b \b\b \b";

struct ProbeCase {
  const char* name;
  std::string setting;
  std::string firstAnswer;   // at 500 ms
  std::string secondAnswer;  // at 600 ms
  bool ansi;
  door::Charset charset;
  std::string afterProbe;  // what the caller receives after the ANSI probe
};

class CharsetProbe : public CallerLine, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(CharsetProbe, SettlesTheCharsetWithinTheAnsiProbesTime) {
  const ProbeCase& c = GetParam();
  open(c.setting);
  if (!c.firstAnswer.empty()) fake::callerSendsAt(500, c.firstAnswer);
  if (!c.secondAnswer.empty()) fake::callerSendsAt(600, c.secondAnswer);
  EXPECT_EQ(door::detectAnsi(), c.ansi);
  EXPECT_EQ(door::callerCharset(), c.charset);
  EXPECT_FALSE(door::charsetProbePending());
  EXPECT_EQ(fake::takeLineSent(), ansiProbe + c.afterProbe);
  EXPECT_FALSE(door::dataWaiting());
  // No longer than the ANSI probe alone: the answer, then a quiet second at
  // most (a short one after complete reports).
  EXPECT_LE(fake::nowMs(), c.ansi ? 1'700 : 3'100);
  // The local screen never saw the column test.
  EXPECT_EQ(screenRow(1), std::string(80, ' '));
  // Settled once: a later probe (chat) asks nothing more.
  fake::callerSendsAt(fake::nowMs() + 100, "\x1b[1;1R");
  EXPECT_TRUE(door::detectAnsi());
  EXPECT_EQ(fake::takeLineSent(), ansiProbe);
  EXPECT_EQ(door::callerCharset(), c.charset);
}

const std::string columnTest = door::columnTest;

INSTANTIATE_TEST_SUITE_P(
    Answers, CharsetProbe,
    ::testing::Values(
        ProbeCase{"OneColumnIsUtf8", "auto", "\x1b[5;9R", "\x1b[5;9R\x1b[5;2R", true, door::Charset::utf8,
                  columnTest + "\r \x1b[5;9H"},
        ProbeCase{"TwoColumnsIsCp437", "auto", "\x1b[5;9R", "\x1b[5;9R\x1b[5;3R", true, door::Charset::cp437,
                  columnTest + "\r  \x1b[5;9H"},
        ProbeCase{"AnswerSplitAndTypingBetween", "auto", "\x1b[5;", "9Rxy\x1b[12;40Rz\x1b[12;2R", true,
                  door::Charset::utf8, columnTest + "\r \x1b[12;40H"},
        ProbeCase{"AnotherRowIsCp437", "auto", "\x1b[25;80R", "\x1b[25;80R\x1b[26;1R", true, door::Charset::cp437,
                  columnTest + "\r  \x1b[25;80H"},
        ProbeCase{"NoAnswerToTheColumnTestIsCp437", "auto", "\x1b[1;1R", "", true, door::Charset::cp437,
                  columnTest + "\r  \r"},
        ProbeCase{"AnswerThatIsNoReportAsksNothingMore", "auto", "\x1b[?1;2c", "", true, door::Charset::cp437, ""},
        ProbeCase{"NoAnswerStaysCp437", "auto", "", "", false, door::Charset::cp437, ""},
        ProbeCase{"SettingUtf8AsksNothing", "utf8", "\x1b[1;1R", "", true, door::Charset::utf8, ""},
        ProbeCase{"SettingCp437AsksNothing", "cp437", "\x1b[1;1R", "", true, door::Charset::cp437, ""}),
    [](const ::testing::TestParamInfo<ProbeCase>& row) { return std::string(row.param.name); });

TEST(CursorReports, AreFoundAmongOtherBytesAndHugeNumbersStayBounded) {
  door::ReportReader reader;
  std::vector<std::pair<int, int>> found;
  const std::string bytes = "\x1b[3;4Rx\x1b[;R\x1b[1;2;3R\x1b\x1b[7;8R\x1b[" + std::string(40, '9') + ";1R[9;9R";
  for (char c : bytes) {
    door::CursorReport report;
    if (door::readReport(reader, static_cast<std::uint8_t>(c), report)) found.emplace_back(report.row, report.column);
  }
  EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{3, 4}, {0, 0}, {7, 8}, {9999, 1}}));
}

// ---- what the sysop sees

struct StatusCase {
  const char* name;
  std::string setting;
  bool remote;
  std::string shown;  // row 25 from column 65
};

class CharsetOnTheHelpPage : public CallerLine, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CharsetOnTheHelpPage, ShowsTheCallersCharset) {
  door::putSetting(*door::findSetting("charset"), GetParam().setting);
  if (GetParam().remote) makeRemote(2400, true);
  door::handleSysopKey(platform::scan::home);  // the help page
  EXPECT_EQ(screenRow(25).substr(64), GetParam().shown);
  EXPECT_EQ(screenRow(25).substr(29, 15), "[F10] Chat Mode");
}

INSTANTIATE_TEST_SUITE_P(Settings, CharsetOnTheHelpPage,
                         ::testing::Values(StatusCase{"Cp437", "cp437", true, "Charset: CP437  "},
                                           StatusCase{"Utf8", "utf8", true, "Charset: UTF-8  "},
                                           StatusCase{"AutoBeforeTheProbe", "auto", true, "Charset: auto   "},
                                           StatusCase{"LocalVisitHasNoLine", "utf8", false, std::string(16, ' ')}),
                         [](const ::testing::TestParamInfo<StatusCase>& row) { return std::string(row.param.name); });

}  // namespace
