// The Linux line itself, with its receive thread, driven by a script of
// caller actions over a real pseudo-terminal or socket pair: floods, XOFF and
// XON, the door sending and reading, the caller reading or not, hang-ups.
// Every byte the caller sent reaches the ring in order but for XON and XOFF,
// none is lost when the ring is full, the flow state follows the newest
// byte, what the door sends arrives whole, a flush held by XOFF runs the
// driver's checks and returns once XON comes, and a hang-up is seen however
// full the ring is. Links the Linux platform, not the fake.
#include "driver/serial/uart.h"
#include "driver/supervise/install_hooks.h"
#include "driver/supervise/reset_driver.h"
#include "fuzz/fuzz_support.h"
#include "platform/line.h"
#include "platform/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;
using fuzzing::check;

// How long anything the line does in the background may take before the
// target calls it lost (generous: the fuzzer may run beside other work).
constexpr auto settleTime = std::chrono::seconds(5);
// Driver checks a flush may run before XON must have got it going again.
constexpr int hookCallsPerFlush = 8;

struct Caller {
  int fd = -1;             // the caller's end
  bool pty = false;
  std::string sent;        // every byte the line accepted from the caller
  std::string received;    // what reached the caller
  bool hungUp = false;
};

Caller caller;
std::string doorReceived;  // what the door read from its ring
int hookCalls = 0;

void callerReads() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(caller.fd, buffer, sizeof buffer);
    if (n <= 0) return;
    caller.received.append(buffer, static_cast<std::size_t>(n));
  }
}

// As much of bytes as the line takes now, without waiting.
void callerWrites(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(caller.fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  caller.sent.append(bytes, 0, done);
}

void doorReads() {
  char taken[256];
  std::size_t count = 0;
  while (door::dataWaiting()) {
    taken[count++] = static_cast<char>(door::receiveByte());
    if (count == sizeof taken) {
      doorReceived.append(taken, count);
      count = 0;
    }
  }
  doorReceived.append(taken, count);
}

// What the door sends: a run of the byte values, the same for every input.
const std::string& sendPattern() {
  static const std::string pattern = [] {
    std::string bytes(4096, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
  }();
  return pattern;
}

// The driver's checks while sending leaves output held back: here the
// caller, who reads what came and lifts its XOFF; after a few calls the door
// reads its ring too, as a key wait would, so that an XON behind a flood
// gets in.
void onSendWait(bool starts) {
  if (starts) hookCalls = 0;
  ++hookCalls;
  check(hookCalls <= 4 * hookCallsPerFlush, "a flush held by XOFF never got going again");
  callerReads();
  if (caller.hungUp) return;
  callerWrites("\x11");
  if (hookCalls > hookCallsPerFlush / 2) doorReads();
}

// Sends as the driver does: while output is held back, the checks and the
// line's wait, until nothing is held.
void sendHeld(platform::LineSendWait sent, platform::LineSendWait (*more)()) {
  while (sent.held) {
    onSendWait(sent.starts);
    platform::lineWaitToSend();
    sent = more();
  }
}
void flushLine() { sendHeld(platform::lineFlush(), platform::lineFlush); }

std::string withoutFlowControl(std::string bytes) {
  std::erase_if(bytes, [](char c) { return c == '\x11' || c == '\x13'; });
  return bytes;
}

template <typename Condition>
bool settles(Condition done) {
  const auto deadline = Clock::now() + settleTime;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    platform::waitForInput(10);
  }
  return true;
}

bool openLine(bool pty) {
  caller = Caller{};
  caller.pty = pty;
  if (pty) {
    int slave = -1;
    char name[256];
    if (openpty(&caller.fd, &slave, name, nullptr, nullptr) != 0) return false;
    setenv("DOOR_COM1", name, 1);
    std::string error;
    const bool opened = platform::lineOpen(1, error);
    close(slave);  // the line has its own
    if (!opened) return false;
  } else {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    caller.fd = ends[0];
    setenv("DOOR_COM1", ("fd:" + std::to_string(ends[1])).c_str(), 1);
    std::string error;
    if (!platform::lineOpen(1, error)) return false;
  }
  fcntl(caller.fd, F_SETFL, fcntl(caller.fd, F_GETFL) | O_NONBLOCK);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  signal(SIGPIPE, SIG_IGN);  // as the door's start does: a hung-up line is a failed write
  platform::wakeInput();  // the input wait's descriptor is made on first use, and kept
  const int freeBefore = fuzzing::lowestFreeDescriptor();
  door::resetDriver();
  door::installSupervision();
  doorReceived.clear();
  platform::setLineReceiver(door::serialInterrupt);
  platform::setLineFlowGate(&door::serialState().xoffReceived);
  const bool pty = (data[0] & 1) != 0;
  check(openLine(pty), "the line did not open");
  const int doorEnd = pty ? -1 : std::atoi(std::getenv("DOOR_COM1") + 3);

  std::string doorSent;
  std::size_t at = 1;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size && !caller.hungUp) {
    const std::uint8_t op = next();
    const std::size_t length = (static_cast<std::size_t>(next()) << 4) + 1;  // 1 to 4081
    switch (op % 7) {
      case 0: {  // the caller types the next bytes of the input, or a flood
        const std::size_t typed = std::min(length % 64, size - at);
        std::string bytes(reinterpret_cast<const char*>(data + at), typed);
        at += typed;
        if ((op & 0x80) != 0) bytes.append(length, static_cast<char>('a' + op % 26));
        callerWrites(bytes);
        break;
      }
      case 1:
        callerWrites("\x13");
        break;
      case 2:
        callerWrites("\x11");
        break;
      case 3: {  // the door sends, and waits for the line to take it
        const std::string_view bytes = std::string_view(sendPattern()).substr(0, length);
        sendHeld(platform::lineSend(bytes), platform::lineSendPieces);
        doorSent += bytes;
        if ((op & 0x80) == 0) flushLine();
        break;
      }
      case 4:
        doorReads();
        break;
      case 5:
        callerReads();
        break;
      case 6:  // the caller hangs up, whatever the ring and the flow state
        if ((op & 0x80) == 0) break;
        if (!caller.pty) shutdown(caller.fd, SHUT_RDWR);
        close(caller.fd);
        caller.fd = -1;
        caller.hungUp = true;
        check(settles([] { return !platform::lineCarrier(); }), "a hang-up was not seen");
        break;
    }
  }

  if (!caller.hungUp) {
    // The newest byte decides the flow state once all have come in.
    const std::string expected = withoutFlowControl(caller.sent);
    check(settles([&] {
            doorReads();
            return doorReceived.size() >= expected.size();
          }),
          "bytes the caller sent never reached the ring");
    check(doorReceived == expected, "the ring's bytes differ from what the caller sent");
    // (Waiting flushes what the door queued; its checks may send XON.)
    check(settles([&] { return door::callerHoldsSending() == (!caller.sent.empty() && caller.sent.back() == '\x13'); }),
          "the flow state does not follow the newest byte");
    callerWrites("\x11");
    check(settles([] { return !door::callerHoldsSending(); }), "XON was not seen");
    flushLine();
    check(settles([&] {
            callerReads();
            return caller.received.size() >= doorSent.size();
          }),
          "what the door sent did not arrive");
    check(caller.received == doorSent, "what the caller received differs from what the door sent");
  } else {
    check(!platform::lineSend("after the hang-up").held && !platform::lineFlush().held, "a gone line held output");
  }
  platform::lineClose();
  if (caller.fd >= 0) close(caller.fd);
  if (doorEnd >= 0) close(doorEnd);
  check(fuzzing::lowestFreeDescriptor() == freeBefore, "a descriptor was left open");
  return 0;
}
