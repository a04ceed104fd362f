// The reading rules for text files: line ends (CR LF, CR, and a lone LF, as
// Linux BBSes and editors write them), the end-of-file byte, text limits and
// the number rule, each case also read with its bytes across the reader's
// buffer boundary.
#include "setup_fixture.h"

#include "driver/setup/text_file.h"

#include <sys/stat.h>

#include <vector>

namespace {

using namespace testing_setup;

struct ReadCase {
  const char* name;
  std::string bytes;
  // One letter per read: T a text line, t a text line of at most 5 bytes,
  // N a number. Each case is also read with its text lines as views.
  std::string reads;
  std::vector<std::string> expected;  // texts as read, numbers in decimal
  bool failed = false;                // a read error at the end
};

std::vector<std::string> readAll(door::TextFile& file, const std::string& reads, bool asViews = false) {
  std::vector<std::string> got;
  std::string spill;
  for (char op : reads) {
    if (op == 'T')
      got.push_back(asViews ? std::string(door::readTextLineView(file, 255, spill)) : door::readTextLine(file));
    if (op == 't')
      got.push_back(asViews ? std::string(door::readTextLineView(file, 5, spill)) : door::readTextLine(file, 5));
    if (op == 'N') got.push_back(std::to_string(door::readNumber(file)));
  }
  return got;
}

const std::string z = "\x1a";

const ReadCase readCases[] = {
    {"CrLf", "one\r\ntwo\r\n", "TTT", {"one", "two", ""}},
    {"CrAlone", "one\rtwo\r", "TTT", {"one", "two", ""}},
    {"LfAlone", "one\ntwo\n", "TTT", {"one", "two", ""}},
    {"LfAfterCrBelongsToIt", "one\r\n\ntwo", "TTT", {"one", "", "two"}},
    {"LfThenCrAreTwoEnds", "one\n\rtwo", "TTT", {"one", "", "two"}},
    {"LastLineWithoutEnd", "one\r\ntwo", "TTT", {"one", "two", ""}},
    {"EndOfFileByte", "one\r\ntw" + z + "o\r\nthree\r\n", "TTN", {"one", "tw", "0"}},
    {"EndOfFileByteAtLineStart", "1\r\n" + z + "2\r\n", "NN", {"1", "0"}},
    {"TextCutRestOfLineSkipped", "abcdefgh\r\nnext\r\n", "tT", {"abcde", "next"}},
    {"TextKeepsBlanksTabsZeroAndHighBytes", std::string(" a\tb \xe1\0z\r\n", 10), "T", {std::string(" a\tb \xe1\0z", 8)}},
    {"NumbersSigned", "+12\r\n-34\r\n0\r\n", "NNN", {"12", "-34", "0"}},
    {"NumberRestOfLineSkipped", "2400 BAUD,N,8,1\r\nnext\r\n", "NT", {"2400", "next"}},
    {"NumberSkipsBlanksTabsAndEmptyLines", " \t\r\n\r\n\n  7\r\nnext\r\n", "NT", {"7", "next"}},
    {"NumberLfOnlyLines", "5\n6\nseven\n", "NNT", {"5", "6", "seven"}},
    {"NumberHex", "$1F\r\n$ff\r\n$000000010\r\n", "NNN", {"31", "255", "16"}},
    {"NumberHexIsThe32BitPattern", "$FFFFFFFF\r\n$80000000\r\n", "NN", {"-1", "-2147483648"}},
    {"NumberLimits", "2147483647\r\n-2147483648\r\n", "NN", {"2147483647", "-2147483648"}},
    {"NumberLeadingZeros", "0000000000000000000000000000042\r\n", "N", {"42"}},
    {"NumberPastEndIsZero", "1\r\n", "NNT", {"1", "0", ""}},
    {"EmptyFile", "", "TN", {"", "0"}},
    {"OnlyEndOfFileByte", z + "12\r\n", "NT", {"0", ""}},
    // A malformed number is 0; every read after it is empty and 0.
    {"NumberWithLetters", "12ab\r\n5\r\nname\r\n", "NNT", {"0", "0", ""}, true},
    {"NumberWithDecimalPoint", "5400.0\r\n", "N", {"0"}, true},
    {"NumberWord", "word\r\n", "N", {"0"}, true},
    {"NumberOverflow", "2147483648\r\n", "N", {"0"}, true},
    {"NumberNegativeOverflow", "-2147483649\r\n", "N", {"0"}, true},
    {"HexOverflow", "$100000000\r\n", "N", {"0"}, true},
    {"HexBadDigit", "$1G\r\n", "N", {"0"}, true},
    {"SignAlone", "-\r\n", "N", {"0"}, true},
    {"SignBeforeHex", "-$10\r\n", "N", {"0"}, true},
    {"DollarAlone", "$\r\n", "N", {"0"}, true},
    // At most 32 bytes make the number; 33 digits are cut to 32, and those
    // overflow.
    {"NumberOf32Bytes", std::string(31, '0') + "9 x\r\n", "N", {"9"}},
    {"NumberOf33Bytes", std::string(33, '1') + "\r\n", "N", {"0"}, true},
    {"NumberCutAt32Bytes", std::string(32, '0') + "12\r\nnext\r\n", "NT", {"0", "next"}},
};

class TextReading : public SetupTest, public ::testing::WithParamInterface<ReadCase> {
 protected:
  // Reads the bytes behind a padding line of the given length, so the case's
  // bytes can be placed across the reader's buffer boundary.
  void check(std::size_t padding) {
    const ReadCase& c = GetParam();
    write("t.txt", std::string(padding, 'p') + "\r\n" + c.bytes);
    for (const bool asViews : {false, true}) {
      door::TextFile text;
      ASSERT_EQ(door::openTextFile(text, file("t.txt").string()), 0);
      EXPECT_EQ(door::readTextLine(text, 255).size(), std::min<std::size_t>(padding, 255));
      EXPECT_EQ(readAll(text, c.reads, asViews), c.expected) << "padding " << padding << (asViews ? ", as views" : "");
      EXPECT_EQ(door::textFileFailed(text), c.failed) << "padding " << padding;
      EXPECT_EQ(door::closeTextFile(text), 0);
    }
  }
};

TEST_P(TextReading, ReadsAsTheRulesSay) { check(0); }

TEST_P(TextReading, ReadsAlikeAcrossTheBufferBoundary) {
  const std::size_t size = GetParam().bytes.size();
  // The case's first byte at the end of the first buffer, then each later
  // byte in turn.
  for (std::size_t at = 0; at <= size; ++at) {
    if (at + 2 > door::textBufferSize) break;
    check(door::textBufferSize - 2 - at);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextReading, ::testing::ValuesIn(readCases),
                         [](const auto& p) { return std::string(p.param.name); });

using TextFileErrors = SetupTest;

TEST_F(TextFileErrors, MissingFileIsADosError) {
  door::TextFile text;
  EXPECT_EQ(door::openTextFile(text, file("absent.txt").string()), 2);
}

// The door's files are regular files: a directory, a FIFO or a device is a
// file that cannot be opened, and opening one never blocks.
TEST_F(TextFileErrors, WhatIsNoRegularFileCannotBeOpened) {
  door::TextFile text;
  EXPECT_EQ(door::openTextFile(text, dir().string()), 5);
  EXPECT_EQ(door::openTextFile(text, "/dev/zero"), 5);
  const std::string fifo = file("fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(door::openTextFile(text, fifo), 5);
}

TEST_F(TextFileErrors, ReadErrorEndsTheTextAndIsKept) {
  // A regular file of the kernel's whose first bytes cannot be read (EIO).
  door::TextFile text;
  ASSERT_EQ(door::openTextFile(text, "/proc/self/mem"), 0);
  EXPECT_EQ(door::readTextLine(text), "");
  EXPECT_EQ(door::readNumber(text), 0);
  EXPECT_TRUE(door::textFileFailed(text));
  EXPECT_EQ(door::closeTextFile(text), 0);
}

struct WholeNumberCase {
  const char* name;
  const char* text;
  std::int32_t value;
};

class WholeNumber : public ::testing::TestWithParam<WholeNumberCase> {};

TEST_P(WholeNumber, IsTheNumberOrZero) { EXPECT_EQ(door::wholeNumber(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Texts, WholeNumber,
                         ::testing::Values(WholeNumberCase{"Digit", "5", 5}, WholeNumberCase{"LeadingBlanks", "  12", 12},
                                           WholeNumberCase{"Negative", "-1", -1}, WholeNumberCase{"PlusSign", "+7", 7},
                                           WholeNumberCase{"Hexadecimal", "$A", 10},
                                           WholeNumberCase{"TrailingLetter", "5x", 0},
                                           WholeNumberCase{"TrailingBlank", "5 ", 0}, WholeNumberCase{"Empty", "", 0},
                                           WholeNumberCase{"BlanksOnly", "  ", 0}, WholeNumberCase{"LeadingTab", "\t5", 0},
                                           WholeNumberCase{"LocalSwitch", "/L", 0},
                                           WholeNumberCase{"AboveThirtyTwoBits", "99999999999", 0}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
