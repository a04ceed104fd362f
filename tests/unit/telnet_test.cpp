// The telnet layer as a table of traces: what a caller's telnet client sends
// and what the door is left with, each run three ways (all at once, a byte at
// a time, split at every offset), since split reads are where line faults hide.
#include "platform/common/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TelnetCase {
  const char* name;
  std::string received;  // from the caller
  std::string kept;      // for the door
};

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

constexpr int iac = 255, will = 251, wont = 252, doo = 253, dont = 254, sb = 250, se = 240;

const TelnetCase telnetCases[] = {
    {"PlainText", "hello", "hello"},
    {"EscapedIac", bytes({'a', iac, iac, 'b'}), bytes({'a', 255, 'b'})},
    {"OptionCommands", bytes({iac, will, 1, 'x', iac, wont, 3, iac, doo, 24, iac, dont, 31, 'y'}), "xy"},
    {"OptionByteThatIsIac", bytes({iac, doo, iac, 'z'}), "z"},
    {"WindowSizeInTheMiddleOfALine", bytes({'a', 'b', iac, sb, 31, 0, 80, 0, 24, iac, se, 'c'}), "abc"},
    {"WindowSizeWithAnEscaped255", bytes({iac, sb, 31, 0, iac, iac, 0, 24, iac, se, 'k'}), "k"},
    {"TerminalType", std::string("\xff\xfa\x18\x00" "ANSI" "\xff\xf0" "ok", 12), "ok"},
    {"TwoByteCommands", bytes({'1', iac, 241, '2', iac, 246, '3', iac, 249, '4', iac, se, '5'}), "12345"},
    {"EnterAsCrNul", bytes({'l', 13, 0, 'm'}), bytes({'l', 13, 'm'})},
    {"EnterAsCrLf", "l\r\nm", "l\rm"},
    {"CrThenOtherByte", "a\rb", "a\rb"},
    {"CrCrNul", bytes({13, 13, 0}), "\r\r"},
    {"CrThenIacCommand", bytes({13, iac, doo, 1, 0}), bytes({13, 0})},
    {"LoneLfAndNulStay", bytes({10, 0, 'q'}), bytes({10, 0, 'q'})},
    {"XonXoffAndProbeAnswerPass", "\x13\x11\x1b[12;80R", "\x13\x11\x1b[12;80R"},
    {"UnendedCommandAtTheEnd", bytes({'a', iac}), "a"},
};

std::string runWhole(const std::string& in) {
  platform::TelnetReceiver state;
  std::vector<std::uint8_t> buffer(in.begin(), in.end());
  const std::size_t n = platform::telnetReceive(state, buffer.data(), buffer.size());
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string runPieces(const std::string& in, const std::vector<std::size_t>& cuts) {
  platform::TelnetReceiver state;
  std::string out;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(in.size());
  for (std::size_t to : ends) {
    std::vector<std::uint8_t> buffer(in.begin() + static_cast<std::ptrdiff_t>(from), in.begin() + static_cast<std::ptrdiff_t>(to));
    const std::size_t n = platform::telnetReceive(state, buffer.data(), buffer.size());
    EXPECT_LE(n, buffer.size());
    out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    from = to;
  }
  return out;
}

class TelnetReceive : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetReceive, AllAtOnce) { EXPECT_EQ(runWhole(GetParam().received), GetParam().kept); }

TEST_P(TelnetReceive, ByteAtATime) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < GetParam().received.size(); ++i) cuts.push_back(i);
  EXPECT_EQ(runPieces(GetParam().received, cuts), GetParam().kept);
}

TEST_P(TelnetReceive, SplitAtEveryOffset) {
  for (std::size_t cut = 0; cut <= GetParam().received.size(); ++cut)
    EXPECT_EQ(runPieces(GetParam().received, {cut}), GetParam().kept) << "split at " << cut;
}

INSTANTIATE_TEST_SUITE_P(Traces, TelnetReceive, ::testing::ValuesIn(telnetCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TelnetReceive, SubnegotiationThatNeverEndsIsGivenUp) {
  std::string in = bytes({iac, sb, 24});
  in += std::string(platform::maxSubnegotiation + 10, 'x');
  in += "after";
  const std::string kept = runWhole(in);
  EXPECT_LT(kept.size(), 20u);
  EXPECT_EQ(kept.substr(kept.size() - 5), "after");
}

TEST(TelnetSend, DoublesEvery255AndNothingElse) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string out = "kept";
  platform::telnetSend(all + "\xff\xff", out);
  EXPECT_EQ(out, "kept" + all.substr(0, 255) + bytes({255, 255, 255, 255, 255, 255}));
  // What the door sends comes back whole through the receive side.
  EXPECT_EQ(runWhole(out.substr(4)), all + "\xff\xff");
}

}  // namespace
