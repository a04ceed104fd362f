// The caller's charset over a real line: the same visit by a code page 437
// caller and a UTF-8 caller, each on a terminal that answers for itself
// (libvterm), and the probe of an "auto" line against terminals that do and
// do not count a UTF-8 character as one column, and one that never answers.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/cp437_reference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qrib_test::PtySession;
using qrib_test::SessionOptions;
using qrib_test::TermCell;
using qrib_test::TermScreen;
using Node = qrib_test::NodeDirectory;

constexpr int stepMs = 15000;
const std::string ansiProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
const std::string columnTest = "\x1b[6n\r\xc3\xa9\x1b[6n";
const std::string addPrompt = "Do you wish to add to the Qrib? ";

// What a code page 437 terminal shows: the bytes of escape sequences and the
// controls it acts on as they are, every other byte as its glyph, written
// here from the reference tables so that libvterm can draw it.
class Cp437Terminal {
 public:
  std::string toUtf8(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (inSequence_) {
        if (byte >= 0x80) {
          inSequence_ = false;
        } else {
          out += c;
          if (byte == 0x1B) csi_ = false;
          else if (!csi_ && byte == '[') csi_ = true;
          else if ((csi_ && byte >= 0x40 && byte <= 0x7E) || (!csi_ && byte >= 0x30 && byte <= 0x7E) || byte == 0x18)
            inSequence_ = false;
          continue;
        }
      }
      if (byte == 0x1B) {
        inSequence_ = true;
        csi_ = false;
        out += c;
      } else if (byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 12 || byte == 13) {
        out += c;
      } else {
        out += qrib_test::referenceGlyph(byte);
      }
    }
    return out;
  }

 private:
  bool inSequence_ = false;
  bool csi_ = false;
};

enum class Terminal { cp437, utf8, twoColumns, silent };

// The caller: a terminal on the line's other end that draws what arrives and
// sends back its answers to the door's questions.
class Caller {
 public:
  Caller(PtySession& door, Terminal terminal) : door_(door), terminal_(terminal), screen_(25, 80, terminal != Terminal::twoColumns) {}

  void sync() {
    const std::string& out = door_.lineOutput();
    if (fed_ < out.size()) {
      const std::string_view fresh = std::string_view(out).substr(fed_);
      screen_.feed(terminal_ == Terminal::cp437 ? cp437_.toUtf8(fresh) : std::string(fresh));
      fed_ = out.size();
    }
    const std::string replies = screen_.takeReplies();
    if (!replies.empty() && terminal_ != Terminal::silent) door_.sendToLine(replies);
  }
  bool waitFor(const std::string& bytes) {
    return door_.waitUntil([&] {
      sync();
      return door_.lineOutput().find(bytes) != std::string::npos;
    }, stepMs);
  }
  void type(const std::string& bytes) { door_.sendToLine(bytes); }
  TermScreen& screen() { return screen_; }

 private:
  PtySession& door_;
  Terminal terminal_;
  TermScreen screen_;
  Cp437Terminal cp437_;
  std::size_t fed_ = 0;
};

std::string utf8Of(const std::string& cp437) {
  std::string out;
  for (char c : cp437) out += qrib_test::referenceGlyph(static_cast<unsigned char>(c));
  return out;
}

// A title with the glyphs of the control bytes that title art uses, frames,
// shades, accented letters, colours and a tab.
const std::string title =
    "\x1b[0;1;36m\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n"
    "\xba \x01\x02 \x03\x04\x05\x06 \x0b\x0e\x0f \x10\x11\x12\x13 \x14\x15\x16\x17 \xba\r\n"
    "\xba \x18\x19 \x1c\x1d\x1e\x1f \x1b[33m\x7f\x1b[36m \xb0\xb1\xb2\xdb\xdc\xdf \x07 \xba\r\n"
    "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\r\n"
    "\x1b[0;5;37;44mCaf\x82 cr\x88me br\x96l\x82\x65, \x9c\xe1\xe6\xfd\xf8\x1b[0m\r\n"
    "\tafter a tab\r\n";

// The entry the caller types: accented letters and box characters.
const std::string entryLines[5] = {
    "Caf\x82 cr\x88me br\x96l\x82\x65 na\x8bve?",
    // No lead byte C2h-F4h before a byte 80h-BFh: such a pair (a line and
    // its corner, C4h BFh) is read as the UTF-8 character it also is.
    "\xda\xc4\xc4\xc4\xc2 \xb0\xb1\xb2\xdb",
    "\xb3 \x9b\x9c\x9d \xb3 \xe1\xe6\xe3",
    "\xc0\xc4\xc4\xc4\xd9",
    "plain words",
};

// Every cell of a caller's screen, and the cursor.
struct Snapshot {
  std::vector<TermCell> cells;
  int cursorRow;
  int cursorColumn;
};

Snapshot snapshot(TermScreen& screen) {
  Snapshot shot{{}, screen.cursorRow(), screen.cursorColumn()};
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) shot.cells.push_back(screen.cell(column, row));
  return shot;
}

std::string textOf(const Snapshot& shot) {
  std::string text;
  for (std::size_t i = 0; i < shot.cells.size(); ++i) {
    text += shot.cells[i].text;
    if (i % 80 == 79) text += '\n';
  }
  return text;
}

void expectSameScreens(const Snapshot& a, const Snapshot& b) {
  for (std::size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i) {
    const TermCell& x = a.cells[i];
    const TermCell& y = b.cells[i];
    const std::string where = "row " + std::to_string(i / 80 + 1) + " column " + std::to_string(i % 80 + 1);
    EXPECT_EQ(x.text, y.text) << where;
    EXPECT_EQ(x.foreground, y.foreground) << where;
    EXPECT_EQ(x.background, y.background) << where;
    EXPECT_EQ(x.bold, y.bold) << where;
    EXPECT_EQ(x.blink, y.blink) << where;
    EXPECT_EQ(x.reverse, y.reverse) << where;
  }
  EXPECT_EQ(a.cursorRow, b.cursorRow);
  EXPECT_EQ(a.cursorColumn, b.cursorColumn);
}

void expectSameScreens(TermScreen& a, TermScreen& b) { expectSameScreens(snapshot(a), snapshot(b)); }

// A whole visit adding the entry, typed in the caller's own charset.
// The caller's screen is kept after the title, at the save prompt and at the
// end.
void visit(Node& node, Terminal terminal, const std::vector<std::string>& settings, std::unique_ptr<PtySession>& door,
           std::unique_ptr<Caller>& caller, std::vector<Snapshot>& shots) {
  node.write("title.ans", title);
  SessionOptions options = node.overDevice();
  options.arguments.insert(options.arguments.begin(), settings.begin(), settings.end());
  door = std::make_unique<PtySession>(options);
  caller = std::make_unique<Caller>(*door, terminal);
  const auto own = [terminal](const std::string& cp437) { return terminal == Terminal::cp437 ? cp437 : utf8Of(cp437); };
  // The title's last line and the empty line after it, each line end with
  // its two colour sequences.
  const std::string lineEnd = "\x1b[0;37;40m\r\n\x1b[0;37;40m";
  ASSERT_TRUE(caller->waitFor("after a tab" + lineEnd + lineEnd));
  shots.push_back(snapshot(caller->screen()));
  ASSERT_TRUE(caller->waitFor(addPrompt));
  caller->type("y");
  ASSERT_TRUE(caller->waitFor("Make your mark!"));
  for (const std::string& line : entryLines) {
    caller->type(own(line) + "\r");
    ASSERT_TRUE(caller->waitFor(own(line) + "\x1b[0;37;40m\r\n"));
  }
  ASSERT_TRUE(caller->waitFor("/n)"));
  shots.push_back(snapshot(caller->screen()));
  caller->type("\r");
  ASSERT_TRUE(caller->waitFor("The Qrib 5.3"));
  EXPECT_EQ(door->waitForExit(stepMs), 0);
  caller->sync();
  shots.push_back(snapshot(caller->screen()));
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST(CharsetVisit, Cp437AndUtf8CallersSeeTheSameScreenAndStoreTheSameBoard) {
  Node cp437Node, utf8Node;
  const std::string before = cp437Node.read("Qrib.dat");
  std::unique_ptr<PtySession> cp437Door, utf8Door;
  std::unique_ptr<Caller> cp437Caller, utf8Caller;
  std::vector<Snapshot> cp437Shots, utf8Shots;
  visit(cp437Node, Terminal::cp437, {}, cp437Door, cp437Caller, cp437Shots);
  visit(utf8Node, Terminal::utf8, {"--charset", "utf8"}, utf8Door, utf8Caller, utf8Shots);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(cp437Shots.size(), 3u);
  ASSERT_EQ(utf8Shots.size(), 3u);

  std::string entry;
  for (const std::string& line : entryLines) entry += line + "\r\n";
  EXPECT_EQ(cp437Node.read("Qrib.dat"), before + entry + "Bob Caller\r\n");
  EXPECT_EQ(utf8Node.read("Qrib.dat"), cp437Node.read("Qrib.dat"));

  for (std::size_t i = 0; i < cp437Shots.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i + 1));
    expectSameScreens(cp437Shots[i], utf8Shots[i]);
  }
  // What was compared: the title's pictures of control bytes, the entry
  // typed at the save prompt.
  EXPECT_NE(textOf(cp437Shots[0]).find(utf8Of("\x01\x02 \x03\x04\x05\x06 \x0b\x0e\x0f \x10\x11\x12\x13")), std::string::npos)
      << textOf(cp437Shots[0]);
  EXPECT_NE(textOf(cp437Shots[1]).find(utf8Of(entryLines[2])), std::string::npos) << textOf(cp437Shots[1]);
  // The UTF-8 caller got nothing but UTF-8, and the glyphs really were drawn.
  EXPECT_TRUE(isUtf8(utf8Door->lineOutput()));
  EXPECT_NE(utf8Door->lineOutput().find("\xe2\x98\xba\xe2\x98\xbb"), std::string::npos);  // ☺☻ of the title
  EXPECT_NE(utf8Door->lineOutput().find(utf8Of(entryLines[1])), std::string::npos);
  EXPECT_EQ(cp437Door->lineOutput().find("\xe2\x98\xba"), std::string::npos);
}

// A BBS that converts the door's output for its UTF-8 callers (ENiGMA,
// Synchronet) but passes their typing through: the door runs with its
// default charset, the relay turns what it sends into UTF-8 as a code page
// 437 terminal would show it (Caller with Terminal::cp437 does just that),
// and what the caller types reaches the door unchanged. A UTF-8 caller and a
// code page 437 caller (SyncTERM) typing the same characters store the same
// code page 437 bytes.
struct RelayCase {
  const char* name;
  std::string typed;  // the caller's bytes for "Café ü ░"
};

void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.name; }

class ConvertingBbs : public ::testing::TestWithParam<RelayCase> {};

TEST_P(ConvertingBbs, StoresCodePage437WhateverTheCallerTypes) {
  Node node;
  const std::string before = node.read("Qrib.dat");
  PtySession door(node.overDevice());
  Caller relayed(door, Terminal::cp437);
  ASSERT_TRUE(relayed.waitFor(addPrompt));
  relayed.type("y");
  ASSERT_TRUE(relayed.waitFor("Make your mark!"));
  const std::string cafe = "Caf\x82 \x81 \xb0";
  relayed.type(GetParam().typed + "\r\r\r\r\r");
  ASSERT_TRUE(relayed.waitFor("/n)"));
  // The caller saw what was typed, echoed once.
  const std::string screen = relayed.screen().text();
  EXPECT_NE(screen.find("Café ü ░ "), std::string::npos) << screen;
  relayed.type("Y");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
  EXPECT_EQ(node.read("Qrib.dat"), before + cafe + "\r\n\r\n\r\n\r\n\r\nBob Caller\r\n");
}

INSTANTIATE_TEST_SUITE_P(Callers, ConvertingBbs,
                         ::testing::Values(RelayCase{"Utf8Terminal", "Caf\xc3\xa9 \xc3\xbc \xe2\x96\x91"},
                                           RelayCase{"Cp437Terminal", "Caf\x82 \x81 \xb0"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct AutoCase {
  const char* name;
  Terminal terminal;
  bool utf8;  // the charset the probe should settle on
};

class AutoCharset : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoCharset, TheProbeDecidesAndLeavesNoTrace) {
  const AutoCase& c = GetParam();
  Node node;
  node.write("title.ans", title);
  SessionOptions options = node.overDevice();
  options.arguments = {"--charset", "auto", node.config()};
  PtySession door(options);
  Caller caller(door, c.terminal);
  // The BBS left the caller's cursor in the middle of the screen.
  const std::string leftByTheBbs = "\x1b[12;40H";
  caller.screen().feed(leftByTheBbs);

  ASSERT_TRUE(caller.waitFor(ansiProbe));
  const auto probed = std::chrono::steady_clock::now();
  const bool answers = c.terminal != Terminal::silent;
  const std::string titleStart = answers ? "\x1b[0;1;36m" : node.read("title.asc").substr(0, 20);
  ASSERT_TRUE(caller.waitFor(titleStart));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - probed).count();
  // No longer than the ANSI probe allows: its three seconds and a quiet one.
  EXPECT_LT(waited, 6.0);
  if (!answers) {
    EXPECT_GT(waited, 2.0);
  }

  const std::string& line = door.lineOutput();
  const std::size_t probeEnd = line.find(ansiProbe) + ansiProbe.size();
  const std::size_t titleAt = line.find(titleStart);
  EXPECT_EQ(line.find(columnTest) != std::string::npos, answers);
  EXPECT_EQ(line.find("\xe2\x95\x94\xe2\x95\x90") != std::string::npos, c.utf8);  // the title's ╔═ as UTF-8

  // Nothing of the column test stays: the screen before the title is the
  // screen the ANSI probe alone leaves.
  TermScreen withTest(25, 80, c.terminal != Terminal::twoColumns), probeOnly(25, 80, c.terminal != Terminal::twoColumns);
  withTest.feed(leftByTheBbs + line.substr(0, titleAt));
  probeOnly.feed(leftByTheBbs + line.substr(0, probeEnd));
  expectSameScreens(withTest, probeOnly);

  // The sysop finds the choice on the status line's help page.
  ASSERT_TRUE(caller.waitFor(addPrompt));
  door.send("\x1b[1~");  // Home
  EXPECT_TRUE(door.waitForText(25, c.utf8 ? "Charset: UTF-8" : "Charset: CP437", stepMs)) << door.screen().text();
  caller.type("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, AutoCharset,
                         ::testing::Values(AutoCase{"OneColumnTerminalGetsUtf8", Terminal::utf8, true},
                                           AutoCase{"TwoColumnTerminalStaysCp437", Terminal::twoColumns, false},
                                           AutoCase{"SilentCallerStaysCp437", Terminal::silent, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CharsetSetting, CheckReportsItAndABadValueIsASetupFailure) {
  Node node;
  SessionOptions options = node.overStdio();
  options.sysopTerminal = false;
  options.arguments = {"--check", "--charset", "UTF8", node.config()};
  {
    PtySession check(options);
    EXPECT_EQ(check.waitForExit(stepMs), 0);
    EXPECT_NE(check.output().find("  \"charset\": \"utf8\",\n"), std::string::npos) << check.output();
  }
  node.write("door.cfg", "GAP\r\n" + node.path().string() + "\r\n\r\n\r\n0\r\ncharset latin1\r\n");
  options.arguments = {"--check", node.config()};
  PtySession bad(options);
  EXPECT_EQ(bad.waitForExit(stepMs), 0);
  EXPECT_NE(bad.errorOutput().find("Setting 'charset' takes cp437|utf8|auto, not 'latin1'"), std::string::npos)
      << bad.errorOutput();
  EXPECT_EQ(bad.output(), "");
}

}  // namespace
