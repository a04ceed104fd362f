// The caller's line on Linux: a serial device or pseudo-terminal (termios),
// the door's standard input and output, an inherited descriptor, or a socket
// connected back to the BBS; a telnet layer may sit at its edge. Receiving
// plays the serial interrupt: the door's own waits read the line (a key then
// wakes the one thread, as it would wake a bare echo), and so does sending
// before each piece; while the door is away from both, what comes waits in
// the kernel's buffer, held back there as the ring holds a flood. Sending
// gathers bytes and writes them in large pieces; where the line holds them
// back it leaves them queued and hands the wait to the driver, whose wait
// (lineWaitToSend, with poll()) runs the driver's checks between.
#include "platform/line.h"

#include "../common/send_budget.h"
#include "../common/telnet.h"
#include "connect_back.h"
#include "linux.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Gathered bytes are written once a piece is queued (send_budget.h): on a
// socket, where each write costs the kernel's whole send path, pieces of
// socketPiece until the caller's first XOFF, then sendChunk as on any line.
constexpr std::size_t socketPiece = 65536;
// What the receive side holds at most: one read's worth, and what the
// door's ring had no room for yet.
constexpr std::size_t receiveChunk = 4096;
// A piece sent within this time after a wait polled the line goes out on
// what that poll saw; every other piece looks at the line first.
constexpr std::int64_t freshLookNs = 1'000'000;
// How long closing waits at most for the line (and the caller's XOFF) to let
// the last output go, and then for a terminal to drain it; a caller who
// holds the line must not hold up the end of the door.
constexpr int closeBoundMs = 2000;
constexpr int drainLookMs = 20;

struct Line {
  bool open = false;
  int inFd = -1;
  int outFd = -1;
  bool ownsFd = false;      // a device or socket we opened, closed at the end
  bool terminal = false;    // termios applies
  bool socket = false;
  bool tcp = false;         // a TCP connection: its far side's end queues behind its unsent bytes
  bool sendsToSocket = false;  // outFd is a socket: send() without SIGPIPE
  bool modemLines = false;  // TIOCMGET works: DCD is the carrier
  bool restoreModes = false;
  termios savedModes{};
  int savedFlags[2] = {-1, -1};  // file status flags of inFd and outFd before
  bool hungUp = false;

  // Receiving, all on the door's one thread: the bytes arrive in order, and
  // each once through the telnet layer.
  std::array<std::uint8_t, receiveChunk> heldBytes{};  // read, not yet taken by the driver
  std::size_t held = 0;
  std::int64_t waitLookedNs = -1;  // a wait polled the line since the last piece

  SendQueue queue;
  SendWait wait;         // what the last send left for its caller to wait on
  bool telnet = false;   // the telnet layer sits at the line's edge
  TelnetReceiver telnetIn;
};

Line line;
LineReceiver receiverFn = nullptr;
const std::atomic<bool>* flowGate = nullptr;

void markHungUp() {
  line.hungUp = true;
  wakeInput();
}

// Offers what is held back to the driver again; true when it took some.
bool offerHeld() {
  if (line.held == 0) return false;
  const std::size_t taken = receiverFn != nullptr ? receiverFn(line.heldBytes.data(), line.held) : line.held;
  std::memmove(line.heldBytes.data(), line.heldBytes.data() + taken, line.held - taken);
  line.held -= taken;
  return taken > 0;
}

// Over TCP the far side's orderly end (its FIN) waits behind every byte its
// kernel has not sent yet, so a door that stops reading never learns of it.
// While the caller's XOFF holds the door's sending and the held-back buffer
// is full, such a line is therefore read on and what has no room is dropped,
// an overrun: a caller who holds the door and floods it loses the overflow,
// and its end is seen at once. Otherwise the bytes wait with the line: the
// door not held reads its ring again, and so the line, before long.
bool overruns() {
  return line.tcp && line.held == line.heldBytes.size() && flowGate != nullptr && flowGate->load();
}

// What poll() should watch the line for: bytes while there is room to take
// them (or they overrun), and always the far side's hang-up.
short wantedEvents() {
  return static_cast<short>((line.held < line.heldBytes.size() || overruns() ? POLLIN : 0) | POLLRDHUP);
}

// Reads what the line has (never blocking) and hands it to the driver,
// holding back what the driver's ring has no room for. While it holds bytes
// back it still reads on as far as it has room: the driver's flow control
// follows the newest byte, so a caller's XON is seen even then. events is
// what poll() reported for the line.
void takeFromLine(short events) {
  if (line.hungUp) return;
  const bool overrun = overruns();
  if ((events & POLLIN) != 0 && (line.held < line.heldBytes.size() || overrun)) {
    std::array<std::uint8_t, receiveChunk> dropped;
    std::uint8_t* into = overrun ? dropped.data() : line.heldBytes.data() + line.held;
    const ssize_t n = read(line.inFd, into, overrun ? dropped.size() : line.heldBytes.size() - line.held);
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      // Dropped bytes still pass the telnet layer, which keeps its place.
      const std::size_t kept = line.telnet ? telnetReceive(line.telnetIn, into, got) : got;
      if (!overrun) line.held += kept;
      offerHeld();
      return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    markHungUp();  // end of file, EIO from a hung-up terminal, a reset
    return;
  }
  if ((events & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0) markHungUp();
}

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

speed_t nearestSpeed(long rate) {
  struct Speed {
    long rate;
    speed_t code;
  };
  static constexpr Speed speeds[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
      {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
  speed_t best = B9600;
  long bestDistance = -1;
  for (const Speed& s : speeds) {
    const long distance = std::labs(s.rate - rate);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = s.code;
    }
  }
  return best;
}

// Raw, no echo, 8N1 until the driver sets the format; a serial device gets
// hardware flow control and keeps DTR raised when closed (HUPCL off).
bool makeRaw(int fd, std::string& error) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) {
    error = std::strerror(errno);
    return false;
  }
  line.savedModes = modes;
  line.restoreModes = true;
  cfmakeraw(&modes);
  modes.c_cflag |= CLOCAL | CREAD;
  modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  if (line.modemLines)
    modes.c_cflag |= CRTSCTS;
  else
    modes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &modes) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool hasModemLines(int fd) {
  int status = 0;
  return ioctl(fd, TIOCMGET, &status) == 0;
}

bool setUp(const std::string& description, std::string& error) {
  if (description == "stdio") {
    line.inFd = STDIN_FILENO;
    line.outFd = STDOUT_FILENO;
    // The caller owns standard output now: never draw the sysop's screen there.
    forceHeadless();
  } else if (description.rfind("fd:", 0) == 0) {
    const int fd = std::atoi(description.c_str() + 3);
    const DescriptorKind kind = descriptorKind(fd);
    if (kind == DescriptorKind::notOpen) {
      error = description + " is not an open descriptor";
      return false;
    }
    if (kind == DescriptorKind::other) {
      error = description + " is not a terminal or a stream socket";
      return false;
    }
    line.inFd = line.outFd = fd;
    if (fd == STDIN_FILENO || fd == STDOUT_FILENO) forceHeadless();
    // Nothing the door starts (the sysop's shell) may reach the caller.
    if (fd > STDERR_FILENO) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  } else if (description.starts_with("tcp:") || description.starts_with("unix:")) {
    const int fd = linux_::connectBack(description, error);
    if (fd < 0) return false;
    line.inFd = line.outFd = fd;
    line.ownsFd = true;
  } else {
    const int fd = open(description.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = description + ": " + std::strerror(errno);
      return false;
    }
    line.inFd = line.outFd = fd;
    line.ownsFd = true;
    // Nothing else carries a caller: /dev/null or /dev/zero would be a
    // caller typing nothing or NULs for ever, a FIFO would read the door's
    // own output back as keys.
    if (isatty(fd) == 0) {
      error = description + " is not a terminal";
      return false;
    }
  }
  int type = 0;
  socklen_t length = sizeof type;
  line.socket = getsockopt(line.inFd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
  sockaddr_storage local{};
  socklen_t localLength = sizeof local;
  line.tcp = line.socket && getsockname(line.inFd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
             (local.ss_family == AF_INET || local.ss_family == AF_INET6);
  length = sizeof type;
  line.sendsToSocket = getsockopt(line.outFd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
  line.queue.pieceSize = line.sendsToSocket ? socketPiece : sendChunk;
  line.terminal = isatty(line.inFd) != 0;
  if (line.terminal) {
    line.modemLines = hasModemLines(line.inFd);
    if (!makeRaw(line.inFd, error)) {
      error = description + ": " + error;
      return false;
    }
  }
  // Writes must not block: the sender waits with poll() inside its budget.
  // The flags are put back at close, since a BBS may share these files.
  line.savedFlags[0] = fcntl(line.inFd, F_GETFL);
  line.savedFlags[1] = fcntl(line.outFd, F_GETFL);
  for (int fd : {line.inFd, line.outFd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

// Lets a terminal's kernel buffer drain for at most the rest of the bound,
// then drops what it still holds, so that neither restoring the modes nor
// closing waits on a line that takes nothing.
void drainTerminal(std::int64_t deadline) {
  if (!line.terminal) return;
  for (;;) {
    int unsent = 0;
    if (ioctl(line.outFd, TIOCOUTQ, &unsent) != 0 || unsent == 0) return;
    if (linux_::monotonicMs() >= deadline) break;
    poll(nullptr, 0, drainLookMs);
  }
  tcflush(line.outFd, TCOFLUSH);
}

void tearDown() {
  if (line.restoreModes) {
    // A device we opened keeps HUPCL off, so closing it leaves DTR raised.
    if (line.ownsFd) line.savedModes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(line.inFd, TCSANOW, &line.savedModes);
  }
  if (line.ownsFd) {
    close(line.inFd);
  } else {
    if (line.savedFlags[1] >= 0) fcntl(line.outFd, F_SETFL, line.savedFlags[1]);
    if (line.savedFlags[0] >= 0) fcntl(line.inFd, F_SETFL, line.savedFlags[0]);
  }
  line.savedFlags[0] = line.savedFlags[1] = -1;
  line.inFd = line.outFd = -1;
  line.held = 0;
  line.waitLookedNs = -1;
  line.ownsFd = line.terminal = line.socket = line.tcp = line.sendsToSocket = line.modemLines = line.restoreModes = false;
  line.queue.clear();
  line.wait = {};
}

// The line as the sending rule of send_budget.h sees it.
struct LineIo {
  static std::uint16_t ticks() { return tickCount(); }
  static std::int64_t ms() { return linux_::monotonicMs(); }
  static bool held() {
    // The caller's XOFF counts from the byte before this piece.
    const std::int64_t looked = std::exchange(line.waitLookedNs, -1);
    if (looked < 0 || nowNs() - looked > freshLookNs) linux_::takeWhatHasCome();
    const bool paused = flowGate != nullptr && flowGate->load();
    // A caller who pauses the door once gets its output held within a
    // small piece from then on.
    if (paused) line.queue.pieceSize = sendChunk;
    return paused && lineCarrier();
  }
  static bool gone() { return !lineCarrier(); }

  static long write(std::string_view bytes) {
    for (;;) {
      // A socket whose caller has gone fails with EPIPE, never a SIGPIPE.
      const ssize_t n = line.sendsToSocket ? send(line.outFd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                           : ::write(line.outFd, bytes.data(), bytes.size());
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      markHungUp();  // EIO, EPIPE, a reset: the caller is gone
      return -1;
    }
  }

  // The sysop's screen shows what was sent so far while the line holds up.
  // A line that takes more within the presenter's hold (the sysop's screen
  // is then drawn at most as often as its deferral lets) is not held up.
  static void wait(bool output, int ms) {
    const int fd = output ? line.outFd : -1;
    const int hold = std::min(ms, linux_::drawHoldMsLeft());
    if (hold > 0) {
      const std::int64_t start = linux_::monotonicMs();
      linux_::waitForLineEvent(hold, fd);
      const auto waited = static_cast<int>(linux_::monotonicMs() - start);
      if (waited < hold) return;  // something came or the line moved: looked at again
      ms = std::max(0, ms - waited);
    }
    presentScreen();
    linux_::waitForLineEvent(ms, fd);
  }
};

// Sends by the sending rule. Without a deadline (-1) nothing here waits:
// where the line holds output back the wait goes back to the caller (the
// driver, whose own wait runs its checks), except while the program ends,
// when sending waits no longer than closing does and hands nothing back.
LineSendWait sendWithin(std::int64_t deadline, SendUntil until = SendUntil::empty) {
  line.wait = {};
  if (!line.open || line.queue.empty()) return {};
  if (deadline < 0 && linux_::programEnding()) deadline = linux_::monotonicMs() + closeBoundMs;
  LineIo io;
  const SendWait wait = sendQueued(line.queue, io, deadline, until);
  if (deadline >= 0) return {};
  line.wait = wait;
  return {wait.held, wait.starts};
}

}  // namespace

void setLineReceiver(LineReceiver receiver) { receiverFn = receiver; }
void setLineFlowGate(const std::atomic<bool>* paused) { flowGate = paused; }

bool lineOpen(int portNumber, std::string& error) {
  if (line.open) return true;
  std::string description;
  if (!lineFor(portNumber, description, error)) return false;
  line.hungUp = false;
  line.telnet = lineTelnet();
  line.telnetIn = {};
  if (!setUp(description, error)) {
    tearDown();
    return false;
  }
  line.open = true;
  return true;
}

void lineClose() {
  if (!line.open) return;
  const std::int64_t deadline = linux_::monotonicMs() + closeBoundMs;
  sendWithin(deadline);
  line.queue.clear();
  drainTerminal(deadline);
  line.open = false;
  tearDown();
}

LineSendWait lineSend(std::string_view bytes) {
  if (!line.open) return {};
  if (line.telnet && std::memchr(bytes.data(), telnetIac, bytes.size()) != nullptr) {
    std::string doubled;
    telnetSend(bytes, doubled);
    line.queue.append(doubled);
  } else {
    line.queue.append(bytes);  // as it is: no telnet layer, or no 255 to double
  }
  // Full pieces go out at once; what is left of a piece waits for the next
  // send or the next flush, so that gathering writes full pieces only.
  return lineSendPieces();
}

LineSendWait lineSendPieces() {
  if (line.queue.size() < line.queue.pieceSize) {
    line.wait = {};
    return {};
  }
  return sendWithin(-1, SendUntil::wholePieces);
}

LineSendWait lineFlush() { return sendWithin(-1); }

void lineWaitToSend() {
  const SendWait wait = line.wait;
  line.wait = {};
  if (!line.open || !wait.held) return;
  LineIo io;
  if (!wait.forOutput && !io.held()) return;  // the caller's XON came meanwhile
  io.wait(wait.forOutput, wait.ms);
}

void lineFlushFor(int ms) { sendWithin(linux_::monotonicMs() + (ms > 0 ? ms : 0)); }

bool lineCarrier() {
  if (!line.open || line.hungUp) return false;
  if (line.modemLines) {
    int status = 0;
    if (ioctl(line.inFd, TIOCMGET, &status) == 0) return (status & TIOCM_CD) != 0;
  }
  return true;
}

void lineSetSpeed(long bitsPerSecond) {
  if (!line.open || !line.terminal) return;
  termios modes{};
  if (tcgetattr(line.inFd, &modes) != 0) return;
  cfsetspeed(&modes, nearestSpeed(bitsPerSecond));
  tcsetattr(line.inFd, TCSANOW, &modes);
}

void lineSetFormat(int dataBits, int parity, int stopBits) {
  if (!line.open || !line.terminal) return;
  termios modes{};
  if (tcgetattr(line.inFd, &modes) != 0) return;
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  modes.c_cflag |= sizes[dataBits - 5];
  if (parity != 0) modes.c_cflag |= PARENB;
  if (parity == 2) modes.c_cflag |= PARODD;
  if (stopBits == 2) modes.c_cflag |= CSTOPB;
  tcsetattr(line.inFd, TCSANOW, &modes);
}

namespace linux_ {

LineWatch beginLineWatch() {
  if (!line.open || line.hungUp) return {};
  const bool taken = offerHeld();  // the door may have made room since
  return {line.inFd, wantedEvents(), taken};
}

void endLineWatch(const LineWatch& watch, int ready, short revents) {
  if (watch.fd < 0) return;
  if (ready > 0 && revents != 0) takeFromLine(revents);
  if (ready >= 0) line.waitLookedNs = nowNs();
}

void takeWhatHasCome() {
  if (!line.open || line.hungUp) return;
  takeFromLine(POLLIN);
}

}  // namespace linux_
}  // namespace platform
