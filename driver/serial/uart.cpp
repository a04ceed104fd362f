// The caller's line.
#include "driver/serial/uart.h"

#include "driver/core/supervision_hooks.h"
#include "driver/serial/charset.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/wait.h"

#include <string>

namespace door {

namespace {

std::uint16_t nextIndex(std::uint16_t index) { return static_cast<std::uint16_t>((index + 1) % rxRingSize); }

// Slots the receive side may still fill: one stays empty, or a full ring
// would read as empty.
std::size_t freeSlots(std::uint16_t tail, std::uint16_t head) { return (head + rxRingSize - tail - 1) % rxRingSize; }

}  // namespace

std::size_t serialInterrupt(const std::uint8_t* bytes, std::size_t count) {
  SerialState& line = serialState();
  std::uint16_t tail = line.rxTail.load(std::memory_order_relaxed);
  std::size_t taken = 0;
  for (; taken < count; ++taken) {
    const std::uint8_t byte = bytes[taken];
    if (byte == xoffByte) {
      line.xoffReceived.store(true);
      continue;
    }
    if (byte == xonByte) {
      line.xoffReceived.store(false);
      continue;
    }
    // A byte waits with the line until the ring has room for it. The ring
    // holds the caller's bytes as they came; the key reader decodes them.
    if (freeSlots(tail, line.rxHead.load(std::memory_order_acquire)) == 0) break;
    line.xoffReceived.store(false);
    line.rxRing[tail] = byte;
    tail = nextIndex(tail);
    line.rxTail.store(tail, std::memory_order_release);
  }
  // The bytes held back for want of room have come all the same, and an
  // XOFF holds only until the next byte: the newest one decides. (They are
  // offered again later, and in order come to the same state.) So a caller
  // who floods and then sends XON, or XOFF, is obeyed at once.
  if (taken < count) line.xoffReceived.store(bytes[count - 1] == xoffByte);
  platform::wakeInput();
  return taken;
}

void openPort(int portNumber) {
  SerialState& line = serialState();
  if (line.portOpen || portNumber < 1 || portNumber > 4) return;
  line.rxHead.store(0);
  line.rxTail.store(0);
  line.xoffReceived.store(false);
  startCallerCharset();
  platform::setLineReceiver(serialInterrupt);
  platform::setLineFlowGate(&line.xoffReceived);
  line.openError.clear();
  line.portOpen = platform::lineOpen(portNumber, line.openError);
}

const std::string& portOpenError() { return serialState().openError; }

void closePort() {
  SerialState& line = serialState();
  if (!line.portOpen) return;
  line.portOpen = false;
  platform::lineClose();
}

std::int32_t rateDivisor(std::int32_t rate) { return rate == 0 ? 0 : uartBaseRate / rate; }

void setRate(std::int32_t rate) {
  if (rate == 0 || !serialState().portOpen) return;
  const std::int32_t divisor = rateDivisor(rate);
  // A divisor of 0 (a rate above 115200) would stop an 8250; a Linux device
  // takes such rates directly, so the rate itself is asked for.
  platform::lineSetSpeed(divisor == 0 ? rate : uartBaseRate / divisor);
}

void setLineControl(int dataBits, int parity, int stopBits) {
  const bool valid = dataBits >= 5 && dataBits <= 8 && parity >= 0 && parity <= 2 && stopBits >= 1 && stopBits <= 2;
  if (!valid || !serialState().portOpen) return;
  platform::lineSetFormat(dataBits, parity, stopBits);
}

void setLineParams(std::int32_t rate, int dataBits, int parity, int stopBits) {
  if (!serialState().portOpen) return;
  setRate(rate);
  setLineControl(dataBits, parity, stopBits);
}

bool dataWaiting() {
  const SerialState& line = serialState();
  return line.rxHead.load(std::memory_order_relaxed) != line.rxTail.load(std::memory_order_acquire);
}

bool portIsOpen() { return serialState().portOpen; }

bool callerHoldsSending() { return serialState().xoffReceived.load(); }

bool carrierPresent() { return serialState().portOpen && platform::lineCarrier(); }

std::uint8_t receiveByte() {
  SerialState& line = serialState();
  const std::uint16_t head = line.rxHead.load(std::memory_order_relaxed);
  if (head == line.rxTail.load(std::memory_order_acquire)) return 0xFF;
  const std::uint8_t byte = line.rxRing[head];
  line.rxHead.store(nextIndex(head), std::memory_order_release);
  return byte;
}

std::uint8_t peekByte() {
  const SerialState& line = serialState();
  return line.rxRing[line.rxHead.load(std::memory_order_relaxed)];
}

std::uint16_t receivedMark() { return serialState().rxTail.load(); }

void sendByte(std::uint8_t byte) {
  sendText(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

namespace {

// Waits while the line holds back what sending left, running the driver's
// checks as each wait begins and at least once a second, until sending
// holds nothing; then what the checks put off (the sysop's chat or shell)
// runs, outside the wait. True when it waited.
bool waitWhileHeld(platform::LineSendWait sent, platform::LineSendWait (*sendMore)()) {
  if (serialState().ending) return false;
  if (!sent.held) return false;
  while (sent.held) {
    supervision().waitPass(sent.starts, true);  // may end the door
    platform::lineWaitToSend();
    sent = sendMore();
  }
  supervision().sendWaitEnded();  // the sysop's chat or shell asked for meanwhile
  return true;
}

// Sends everything gathered, waiting with the checks as sendText does. True
// when it had to wait: a key may have come meanwhile.
bool sendGathered() { return serialState().portOpen && waitWhileHeld(platform::lineFlush(), platform::lineFlush); }

}  // namespace

void sendText(std::string_view text) {
  if (serialState().portOpen) waitWhileHeld(platform::lineSend(inCallerCharset(text)), platform::lineSendPieces);
}


void flushLine(int maxWaitMs) {
  if (serialState().portOpen) platform::lineFlushFor(maxWaitMs);
}

void waitForInput(int ms) {
  if (sendGathered()) return;  // the wait may have brought what the caller waits for
  platform::waitForInput(ms);
}

void pauseMs(int ms) {
  if (serialState().ending && serialState().portOpen) {
    const std::int64_t start = platform::monotonicMs();
    platform::lineFlushFor(ms);
    ms -= static_cast<int>(platform::monotonicMs() - start);
  } else {
    sendGathered();
  }
  platform::pauseMs(ms);
}

EndingSends::EndingSends() { serialState().ending = true; }
EndingSends::~EndingSends() { serialState().ending = false; }

}  // namespace door
