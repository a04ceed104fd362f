// How long sending may wait for a line that takes nothing, and what it gives
// up when the wait runs out: the budget of 2160 ticks of the PC timer (about
// 119 seconds) per unit of output, counted on the 16-bit tick counter, which
// wraps about once an hour; and the queue of gathered bytes with the rule of
// what one spent budget drops.
//
// The rule. A byte that waits out its whole budget is dropped and the next
// byte gets a fresh budget. Gathered output is written in large pieces, but
// the budget still buys one unit at a time: when the line has taken nothing
// for a whole budget, the unit at the head of the queue is dropped, never the
// whole gathered block (that would lose hundreds of bytes for one stall), and
// the next unit starts a fresh budget. A unit is one byte, or a whole escape
// sequence when the head byte begins one (the rest of a sequence whose ESC
// was dropped would show as text). A sequence already partly sent is never
// cut: its rest waits on with a fresh budget, however long that takes. The
// bytes of a dropped sequence that are queued only later are dropped too.
//
// Where a piece may end. Every write ends between units, never inside one,
// because some BBSes decode each piece the door writes on its own: a UTF-8
// character, an escape sequence (as the scanner below sees one), and a
// doubled 255 (the telnet layer's IAC IAC) are each one unit. A piece is
// therefore cut back from its full size to the start of the unit it would
// split, looking back no further than the longest unit, so finding the cut
// costs the same however much is queued. A piece that is one unit, or the
// rest of one the line took only part of, goes out as it is: the rest of a
// unit is always at the head of the next write.
//
// A stalled line thus costs one unit per budget, and working through a
// gathered block that way would take hours. The budget is not what ends such
// a stall: sending hands the wait back to the driver, whose wait runs its
// checks at least once a second (the time limit, the idle limit, the sysop's
// keys, signals, the carrier), and those end the visit long before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int sendBudgetTicks = 2160;
// A tick, rounded up to whole milliseconds: how long to block between looks.
inline constexpr int msPerTick = 55;

struct SendBudget {
  std::uint16_t since;  // the tick count when the line last took bytes

  int ticksLeft(std::uint16_t now) const { return sendBudgetTicks - static_cast<std::uint16_t>(now - since); }
  bool spent(std::uint16_t now) const { return ticksLeft(now) <= 0; }
};

// Follows the bytes handed to the line (sent or dropped) well enough to tell
// whether the next byte continues an escape sequence: ESC, an optional '['
// with parameter and intermediate bytes, then a final byte.
struct SequenceScanner {
  // Longer than any sequence the door sends; a longer run of parameter
  // bytes counts as ended, so that it cannot make the queue undroppable.
  static constexpr std::size_t maxSequenceBytes = 32;

  enum class State : std::uint8_t { ground, escape, csi };
  State state = State::ground;
  std::size_t length = 0;  // bytes of the sequence so far, ESC included

  bool inSequence() const { return state != State::ground; }

  void feed(std::uint8_t byte) {
    constexpr std::uint8_t esc = 0x1B;
    if (byte == esc) {
      state = State::escape;
      length = 1;
      return;
    }
    if (state == State::ground) return;
    if (++length > maxSequenceBytes) {
      state = State::ground;
      return;
    }
    if (state == State::escape) {
      if (byte == '[')
        state = State::csi;
      else if (byte < 0x20 || byte > 0x2F)
        state = State::ground;  // a final byte; 20h to 2Fh are intermediates
      return;
    }
    if (byte < 0x20 || byte > 0x3F) state = State::ground;  // the final byte ends it
  }
};

inline constexpr std::uint8_t iacByte = 255;

// How many bytes a UTF-8 character has that begins with this byte: 0 for a
// byte that begins none (ASCII, a continuation byte, C0, C1, F5 to FF).
constexpr std::size_t utf8Length(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

constexpr bool utf8Continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Gathered bytes are written in pieces of at most this size, so that an XOFF
// from the caller takes effect between pieces.
inline constexpr std::size_t sendChunk = 4096;

// Gathered bytes not yet handed to the line, in order.
struct SendQueue {
  // The size of a piece: sendChunk, or larger on a line where a larger write
  // costs less and no XOFF has come yet.
  std::size_t pieceSize = sendChunk;
  std::string bytes;
  std::size_t head = 0;              // bytes before it are sent or dropped
  SequenceScanner scanner;           // over the bytes before head
  bool droppingSequence = false;     // the sequence under way was dropped
  bool oddIacsBeforeHead = false;    // head splits a doubled 255
  // A wait for the line is under way (sending handed it to its caller and
  // the line has taken nothing since), and the budget it runs on.
  bool waiting = false;
  SendBudget budget{0};

  bool empty() const { return head == bytes.size(); }
  std::size_t size() const { return bytes.size() - head; }
  std::string_view pending() const { return std::string_view(bytes).substr(head); }

  void append(std::string_view more) {
    // Sent bytes are given back once they are most of the buffer, so a
    // queue that is never quite empty cannot grow without end.
    if (head > 0 && head >= bytes.size() / 2) {
      bytes.erase(0, head);
      head = 0;
    }
    bytes.append(more);
    discardDroppedSequence();
  }

  // The line took n bytes from the head.
  void sent(std::size_t n) {
    followScanner(n);
    std::size_t run = 0;  // the 255s that end what was sent
    while (run < n && static_cast<std::uint8_t>(bytes[head + n - 1 - run]) == iacByte) ++run;
    oddIacsBeforeHead = ((run % 2) != 0) != (run == n && oddIacsBeforeHead);
    head += n;
    droppingSequence = false;
    waiting = false;
    if (empty()) compact();
  }

  // The end of the last whole unit within the first cut bytes of what is
  // queued (see the rule above); 0 when they are all of one unit.
  std::size_t unitEnd(std::size_t cut) const {
    const std::string_view queued = pending();
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(queued[i]); };
    // A UTF-8 character that begins less than its length before the cut.
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
      if (utf8Continuation(at(cut - back))) continue;
      if (utf8Length(at(cut - back)) > back) cut -= back;
      break;
    }
    // A doubled 255: the cut follows an odd run of 255s.
    if (cut > 0 && at(cut - 1) == iacByte) {
      std::size_t run = 0;
      while (run < cut && at(cut - 1 - run) == iacByte) ++run;
      if (((run % 2) != 0) != (run == cut && oddIacsBeforeHead)) --cut;
    }
    // An escape sequence: only one begun within its longest length can be
    // open at the cut; one begun before head is followed by the scanner.
    const std::size_t from = cut > SequenceScanner::maxSequenceBytes ? cut - SequenceScanner::maxSequenceBytes : 0;
    std::size_t escape = queued.substr(from, cut - from).rfind('\x1B');
    SequenceScanner look;
    if (escape != std::string_view::npos)
      escape += from;
    else if (from == 0)
      look = scanner;
    else
      return cut;
    for (std::size_t i = escape == std::string_view::npos ? 0 : escape; i < cut; ++i) look.feed(at(i));
    if (look.inSequence()) return escape == std::string_view::npos ? 0 : escape;
    return cut;
  }

  // A whole budget passed with nothing taken: drops the head unit. False
  // when nothing may be dropped (the head continues a partly sent sequence
  // or doubled 255).
  bool dropUnit() {
    if (empty() || scanner.inSequence() || (oddIacsBeforeHead && static_cast<std::uint8_t>(bytes[head]) == iacByte))
      return false;
    const std::size_t unit = std::max<std::size_t>(firstUnitLength(), 1);
    for (std::size_t i = 0; i < unit; ++i) dropByte();
    while (!empty() && scanner.inSequence()) dropByte();
    droppingSequence = scanner.inSequence();
    if (empty()) compact();
    return true;
  }

  // Everything queued is given up (the line is gone, or closing ran out of
  // time). What is queued later starts afresh.
  void clear() {
    compact();
    scanner = {};
    droppingSequence = false;
    waiting = false;
  }

 private:
  // Brings the scanner past the next n bytes from the head. Only the tail
  // can matter: an ESC starts the scanner afresh, and a sequence is over
  // once it is longer than the longest, so the scanner is fed from the last
  // ESC, and no further back than the longest sequence, instead of byte by
  // byte through every piece.
  void followScanner(std::size_t n) {
    const std::string_view taken = std::string_view(bytes).substr(head, n);
    constexpr std::size_t reach = SequenceScanner::maxSequenceBytes + 1;
    std::size_t from = 0;
    if (n > reach) {
      const std::size_t escape = taken.substr(n - reach).rfind('\x1B');
      if (escape == std::string_view::npos) {
        // Whatever was open before the last reach bytes is over by now.
        scanner = {};
        return;
      }
      from = n - reach + escape;
    }
    for (std::size_t i = from; i < n; ++i) scanner.feed(static_cast<std::uint8_t>(taken[i]));
  }

  // The length of a whole UTF-8 character or doubled 255 at the head (an
  // escape sequence is dropped through the scanner); 0 for any other byte.
  std::size_t firstUnitLength() const {
    const std::string_view queued = pending();
    const auto first = static_cast<std::uint8_t>(queued[0]);
    if (first == iacByte) return queued.size() > 1 && static_cast<std::uint8_t>(queued[1]) == iacByte ? 2 : 0;
    const std::size_t length = utf8Length(first);
    if (length == 0 || length > queued.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
      if (!utf8Continuation(static_cast<std::uint8_t>(queued[i]))) return 0;
    return length;
  }

  void dropByte() {
    const auto byte = static_cast<std::uint8_t>(bytes[head++]);
    scanner.feed(byte);
    oddIacsBeforeHead = byte == iacByte && !oddIacsBeforeHead;
  }

  void compact() {
    bytes.clear();
    head = 0;
    oddIacsBeforeHead = false;
  }

  void discardDroppedSequence() {
    constexpr char esc = 0x1B;
    while (droppingSequence && !empty()) {
      if (bytes[head] == esc) {  // a new sequence: the dropped one ended short
        droppingSequence = false;
        break;
      }
      dropByte();
      droppingSequence = scanner.inSequence();
    }
    if (empty()) compact();
  }
};

// While sending waits, the driver's checks run at least this often.
inline constexpr int waitPassMs = 1000;

// What sendQueued left undone: nothing, or a wait for the line that the
// caller runs (with the driver's checks) before it calls again.
struct SendWait {
  bool held = false;       // what was to go is still queued: the line holds it back
  bool starts = false;     // the wait begins with this call (the first, or the line took bytes)
  bool forOutput = false;  // the line takes nothing now; else the caller's XOFF holds it
  int ms = 0;              // wait at most this long before calling again
};

// Sends what is queued through io, by the rule above:
//   io.ticks()           the PC tick count
//   io.ms()              a monotonic clock in milliseconds, for the deadline
//   io.held()            the caller's XOFF holds sending (and the carrier is there)
//   io.gone()            the line is gone: what is queued is given up
//   io.write(bytes)      what the line took: > 0 bytes, 0 none now, < 0 it is gone
//   io.wait(output, ms)  blocks until the line may take bytes (output) or
//                        the flow state may have changed, or ms pass
// Without a deadline (-1) it never blocks: where the line holds output back
// it returns that wait (held), and the caller waits as it says, runs its
// checks and calls again; the budget runs on across those calls while the
// line takes nothing, and a call that continues no wait starts a fresh one.
// It is done when the queue is empty or the line is gone, or, until
// lastWholeUnit, when all that is left is the beginning of a unit whose rest
// has not been queued yet (it goes in a later piece with that rest, or whole
// with the next flush), or, until wholePieces, when less than a piece is
// left (it goes with the next one, so that every write while the door
// gathers is a full piece). The wait for XON has no limit of its own and
// costs no budget: it ends when the caller lifts it or the carrier drops.
// With a deadline (ms() value, >= 0) it waits itself, through io.wait, and
// returns then at the latest, leaving the rest queued.
enum class SendUntil : std::uint8_t {
  empty,          // everything queued
  lastWholeUnit,  // what is queued but a unit not yet wholly queued
  wholePieces,    // full pieces only: less than a piece stays for later
};

template <typename Io>
SendWait sendQueued(SendQueue& queue, Io& io, std::int64_t deadline, SendUntil until = SendUntil::empty) {
  if (!queue.waiting) queue.budget.since = io.ticks();
  const auto msLeft = [&](int ms) {
    const std::int64_t left = deadline - io.ms();
    return left < ms ? static_cast<int>(left < 0 ? 0 : left) : ms;
  };
  // The wait this call hands back (without a deadline).
  const auto handBack = [&](bool forOutput, int ms) {
    SendWait wait{true, !queue.waiting, forOutput, ms};
    queue.waiting = true;
    return wait;
  };
  while (!queue.empty() && !io.gone()) {
    if (until == SendUntil::wholePieces && queue.size() < queue.pieceSize) return {};
    if (io.held()) {
      queue.budget.since = io.ticks();  // the wait for XON costs no budget
      if (deadline < 0) return handBack(false, waitPassMs);
      if (io.ms() >= deadline) return {true, false, false, 0};
      io.wait(false, msLeft(waitPassMs));
      queue.budget.since = io.ticks();
      continue;
    }
    std::string_view piece = queue.pending().substr(0, queue.pieceSize);
    if (const std::size_t end = queue.unitEnd(piece.size()); end > 0) {
      piece = piece.substr(0, end);
    } else if (until != SendUntil::empty && piece.size() == queue.size()) {
      return {};  // the rest of a unit still to be queued
    }
    const long taken = io.write(piece);
    if (taken < 0) break;
    if (taken > 0) {
      queue.sent(static_cast<std::size_t>(taken));
      queue.budget.since = io.ticks();
      continue;
    }
    if (deadline >= 0 && io.ms() >= deadline) return {true, false, true, 0};
    const std::uint16_t now = io.ticks();
    if (queue.budget.spent(now)) {
      queue.dropUnit();  // or nothing, inside a partly sent sequence
      queue.budget.since = now;
      continue;
    }
    const int ticksLeft = queue.budget.ticksLeft(now);
    const int ms = ticksLeft * msPerTick < waitPassMs ? ticksLeft * msPerTick : waitPassMs;
    if (deadline < 0) return handBack(true, ms);
    io.wait(true, msLeft(ms));
  }
  if (!queue.empty()) queue.clear();
  return {};
}

}  // namespace platform
