// Where the pieces handed to the line end: never inside a UTF-8 character,
// an escape sequence or a doubled 255, however the queued bytes fall against
// the size of a piece, however they were queued, and however little of a
// piece the line takes. Each stream is built from its units, so the places
// a piece may end are known without the rule's own reading of the bytes.
#include "../../platform/common/send_budget.h"
#include "../../platform/common/telnet.h"
#include "../support/send_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::SendQueue;
using platform::sendChunk;
using platform::SendUntil;

// A line that records every write it is handed; each write takes all of it,
// or the next of takes while there are any.
struct RecordingLine {
  std::vector<std::size_t> takes;
  std::size_t nextTake = 0;
  std::string received;
  std::vector<std::size_t> writeEnds;  // where each write's bytes end in the stream
  std::int64_t nowMs = 0;

  std::uint16_t ticks() const { return static_cast<std::uint16_t>(nowMs / 55); }
  std::int64_t ms() const { return nowMs; }
  static bool held() { return false; }
  static bool gone() { return false; }
  long write(std::string_view bytes) {
    writeEnds.push_back(received.size() + bytes.size());
    std::size_t n = bytes.size();
    if (nextTake < takes.size()) n = std::min(n, takes[nextTake++]);
    received.append(bytes.substr(0, n));
    return static_cast<long>(n);
  }
  void wait(bool, int ms) { nowMs += ms; }
  static void waitPass(bool) {}
};

// A stream and the places between its units.
struct Stream {
  std::string bytes;
  std::set<std::size_t> ends{0};

  void add(std::string_view unit) {
    bytes.append(unit);
    ends.insert(bytes.size());
  }
};

struct PieceCase {
  const char* name;
  std::vector<std::string> units;  // repeated until the stream spans several pieces
  bool telnet = false;             // each unit goes through the telnet layer's doubling
};

const std::string E = "\x1b";

const PieceCase pieceCases[] = {
    {"Utf8Text", {"a", "\xC3\xA9", "\xE2\x96\x91", "\xF0\x9F\x98\x80", "\xE2\x95\x90", " ", "\xC3\x9C"}},
    {"AnsiSequences",
     {E + "[1;33m", "x", E + "[2J", E + "[H", E + "7", E + "[0;1;34;40m", "t", E + "[25;80H",
      E + "[" + std::string(28, '1') + "m", "\r", "\n", E + "(B"}},
    {"Utf8AndAnsi", {E + "[0;1;35;40m", "\xE2\x94\x80", "\xE2\x94\x80", E + "[K", "Z", "o", "\xC3\xAB", "\xF0\x9F\x98\x80"}},
    {"TelnetDoubling", {"a", "\xFF", "\xFF\xFF", "b", "\xFF\xFF\xFF", "\xA9", E + "[1m"}, true},
};

void PrintTo(const PieceCase& row, std::ostream* os) { *os << row.name; }

// The stream of a case, led by lead single bytes so that its units fall
// everywhere against the size of a piece, and spanning several pieces.
Stream streamOf(const PieceCase& c, std::size_t lead) {
  Stream stream;
  for (std::size_t i = 0; i < lead; ++i) stream.add("-");
  while (stream.bytes.size() < 3 * sendChunk) {
    for (const std::string& unit : c.units) {
      if (!c.telnet) {
        stream.add(unit);
        continue;
      }
      // The telnet layer doubles each 255: each pair is a unit of its own.
      for (const char byte : unit) {
        std::string doubled;
        platform::telnetSend(std::string_view(&byte, 1), doubled);
        stream.add(doubled);
      }
    }
  }
  return stream;
}

void expectWholeUnits(const Stream& stream, const RecordingLine& line) {
  EXPECT_EQ(line.received, stream.bytes);
  for (const std::size_t end : line.writeEnds)
    EXPECT_TRUE(stream.ends.count(end) != 0)
        << "a write ends at " << end << ", inside a unit: ..." << ::testing::PrintToString(stream.bytes.substr(end - std::min<std::size_t>(end, 12), 12)) << " | "
        << ::testing::PrintToString(stream.bytes.substr(end, 12));
}

class Pieces : public ::testing::TestWithParam<PieceCase> {};

// Queued at once, then sent: the cut of every piece falls at every offset
// of every unit.
TEST_P(Pieces, QueuedAtOnceEndOnUnits) {
  for (std::size_t lead = 0; lead < 40; ++lead) {
    SCOPED_TRACE("lead " + std::to_string(lead));
    const Stream stream = streamOf(GetParam(), lead);
    SendQueue queue;
    queue.append(stream.bytes);
    RecordingLine line;
    testing_send::sendWithChecks(queue, line, -1);
    EXPECT_TRUE(queue.empty());
    expectWholeUnits(stream, line);
  }
}

// The line takes only part of the first piece, cut anywhere: the rest of
// the unit it split goes first in the next write, which ends on a unit.
TEST_P(Pieces, APartTakenLeavesTheRestOfItsUnitFirst) {
  const Stream stream = streamOf(GetParam(), 0);
  for (std::size_t take = 1; take < 60; ++take) {
    SCOPED_TRACE("takes " + std::to_string(take));
    SendQueue queue;
    queue.append(stream.bytes);
    RecordingLine line;
    line.takes = {take, take + 1, 3};
    testing_send::sendWithChecks(queue, line, -1);
    EXPECT_TRUE(queue.empty());
    // What the line took in part is no write of the door's to judge: the
    // write after it begins where it stopped.
    EXPECT_EQ(line.received, stream.bytes);
    for (std::size_t i = 0; i < line.writeEnds.size(); ++i)
      EXPECT_TRUE(stream.ends.count(line.writeEnds[i]) != 0) << "write " << i << " ends at " << line.writeEnds[i];
  }
}

// Queued a few bytes at a time, splitting units between sends, and sent as
// the line does it: a full piece at once, but never the beginning of a unit
// whose rest is still to come; the rest when the door waits.
TEST_P(Pieces, QueuedInSmallSendsEndOnUnits) {
  const Stream stream = streamOf(GetParam(), 0);
  for (std::size_t step = 1; step <= 7; ++step) {
    SCOPED_TRACE("sends of " + std::to_string(step));
    SendQueue queue;
    RecordingLine line;
    for (std::size_t at = 0; at < stream.bytes.size(); at += step) {
      queue.append(std::string_view(stream.bytes).substr(at, step));
      if (queue.size() >= sendChunk) testing_send::sendWithChecks(queue, line, -1, SendUntil::lastWholeUnit);
    }
    testing_send::sendWithChecks(queue, line, -1);
    EXPECT_TRUE(queue.empty());
    expectWholeUnits(stream, line);
  }
}

// Gathered as the line gathers text (a full piece goes out at once, less
// waits for more): every write but those of the last flush is a full piece,
// cut back no further than to the start of the unit it would split.
TEST_P(Pieces, GatheringWritesFullPiecesOnly) {
  const Stream stream = streamOf(GetParam(), 0);
  for (std::size_t step : {1u, 45u, 100u, 4093u}) {
    SCOPED_TRACE("sends of " + std::to_string(step));
    SendQueue queue;
    RecordingLine line;
    for (std::size_t at = 0; at < stream.bytes.size(); at += step) {
      queue.append(std::string_view(stream.bytes).substr(at, step));
      if (queue.size() >= sendChunk) testing_send::sendWithChecks(queue, line, -1, SendUntil::wholePieces);
      EXPECT_LT(queue.size(), sendChunk + step);
    }
    const std::size_t gathered = line.writeEnds.size();
    testing_send::sendWithChecks(queue, line, -1);
    EXPECT_TRUE(queue.empty());
    expectWholeUnits(stream, line);
    ASSERT_GE(gathered, 2u);
    for (std::size_t i = 0; i < gathered; ++i) {
      const std::size_t size = line.writeEnds[i] - (i == 0 ? 0 : line.writeEnds[i - 1]);
      EXPECT_GE(size, sendChunk - platform::SequenceScanner::maxSequenceBytes) << "write " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Pieces, ::testing::ValuesIn(pieceCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A run that never ends as a sequence does still goes out, in pieces, and
// the unit's look-back is bounded: a piece is never held back by it.
TEST(PiecesOfAnUnendedSequence, GoOutWithoutStalling) {
  const std::string unended = E + "[" + std::string(3 * sendChunk, '1');
  SendQueue queue;
  queue.append(unended);
  RecordingLine line;
  testing_send::sendWithChecks(queue, line, -1);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(line.received, unended);
  EXPECT_LE(line.writeEnds.size(), 4u);
}

// A sequence begun at the end of a full piece waits for its end; a flush
// (the door about to wait) sends even the beginning of one.
TEST(PiecesOfAnUnendedSequence, WaitForTheirEndOnlyWhileMoreIsComing) {
  const std::string text(sendChunk, 'x');
  SendQueue queue;
  queue.append(text + E + "[1;3");
  RecordingLine line;
  testing_send::sendWithChecks(queue, line, -1, SendUntil::lastWholeUnit);
  EXPECT_EQ(line.received, text);
  EXPECT_EQ(std::string(queue.pending()), E + "[1;3");
  queue.append("3mA");
  testing_send::sendWithChecks(queue, line, -1, SendUntil::lastWholeUnit);
  EXPECT_EQ(line.received, text + E + "[1;33mA");
  queue.append(E + "[");
  testing_send::sendWithChecks(queue, line, -1);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(line.received, text + E + "[1;33mA" + E + "[");
}

}  // namespace
