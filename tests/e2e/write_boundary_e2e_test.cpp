// Where the door's writes to the caller's line end, seen from inside the
// door: a shim loaded into it records every write to its standard output
// (the caller's line here). A long title in UTF-8 with colours throughout
// goes out in many pieces; none ends inside a character or a sequence.
#include "tests/e2e/node_directory.h"
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qrib_test::PtySession;
using qrib_test::SessionOptions;

constexpr int stepMs = 15000;

// Positions between bytes that fall inside an escape sequence (ESC, then
// '[' and parameters up to a final byte, or ESC and one byte).
std::vector<bool> insideSequences(const std::string& bytes) {
  std::vector<bool> inside(bytes.size() + 1, false);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') continue;
    std::size_t end = i + 1;
    if (end < bytes.size() && bytes[end] == '[') {
      ++end;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
             static_cast<unsigned char>(bytes[end]) <= 0x3F)
        ++end;
    }
    for (std::size_t at = i + 1; at <= end && at <= bytes.size(); ++at) inside[at] = true;
    i = end;
  }
  return inside;
}

TEST(WriteBoundaries, ALongUtf8VisitWritesWholeCharactersAndSequences) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the write-tracing shim cannot be loaded ahead of the address sanitizer";
#endif
  qrib_test::NodeDirectory node;
  std::string title;
  // Long enough for many full pieces.
  for (int line = 0; line < 500; ++line) {
    title += "\x1b[1;3" + std::to_string(line % 8) + "m\xC9\xCD\xCD\xBB " + std::to_string(line) + " \xB0\xB1\xB2 ";
    for (int cell = 0; cell < 40 + line % 7; ++cell) title += static_cast<char>(0xC4 + cell % 3);
    title += "\x1b[0m\r\n";
  }
  node.write("title.ans", title);
  SessionOptions options = node.overStdio();
  options.arguments.insert(options.arguments.begin(), {"--charset", "utf8"});
  options.environment = {{"LD_PRELOAD", QRIB_WRITE_TRACE_SHIM}, {"QRIB_WRITE_TRACE", node.file("trace").string()}};
  PtySession door(options);
  ASSERT_TRUE(door.waitForOutput("\x1b[6n", stepMs));
  door.send("\x1b[1;1R");
  ASSERT_TRUE(door.waitForOutput("<N>onstop", stepMs));
  door.send("N");
  ASSERT_TRUE(door.waitForOutput("Do you wish to add to the Qrib? ", stepMs));
  door.send("n");
  EXPECT_EQ(door.waitForExit(stepMs), 0);

  const std::string received = door.output();
  const std::vector<bool> inside = insideSequences(received);
  std::istringstream trace(node.read("trace"));
  std::size_t at = 0, writes = 0;
  long offered = 0, taken = 0;
  while (trace >> offered >> taken) {
    ++writes;
    const std::size_t end = at + static_cast<std::size_t>(offered);
    ASSERT_LE(end, received.size()) << "write " << writes;
    EXPECT_FALSE(end < received.size() && (static_cast<unsigned char>(received[end]) & 0xC0) == 0x80)
        << "write " << writes << " ends inside a character at " << end;
    EXPECT_FALSE(inside[end]) << "write " << writes << " ends inside a sequence at " << end;
    if (taken > 0) at += static_cast<std::size_t>(taken);
  }
  EXPECT_EQ(at, received.size());
  EXPECT_GT(writes, 20u) << "the title went out in too few pieces to tell";
}

}  // namespace
