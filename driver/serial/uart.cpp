// The caller's line.
#include "driver/serial/uart.h"

#include "driver/core/supervision_hooks.h"
#include "driver/serial/charset.h"
#include "platform/line.h"
#include "platform/wait.h"

#include <string>

namespace door {

std::array<std::uint8_t, rxRingSize> rxRing{};
std::atomic<std::uint16_t> rxHead{0};
std::atomic<std::uint16_t> rxTail{0};
std::atomic<bool> xoffReceived{false};
bool portOpen = false;

namespace {

std::string openError;

std::uint16_t nextIndex(std::uint16_t index) { return static_cast<std::uint16_t>((index + 1) % rxRingSize); }

// Slots the receive side may still fill: one stays empty, or a full ring
// would read as empty.
std::size_t freeSlots(std::uint16_t tail, std::uint16_t head) { return (head + rxRingSize - tail - 1) % rxRingSize; }

}  // namespace

std::size_t serialInterrupt(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t tail = rxTail.load(std::memory_order_relaxed);
  std::size_t taken = 0;
  for (; taken < count; ++taken) {
    const std::uint8_t byte = bytes[taken];
    if (byte == xoffByte) {
      xoffReceived.store(true);
      continue;
    }
    if (byte == xonByte) {
      xoffReceived.store(false);
      continue;
    }
    // A byte waits with the line until the ring has room for it. The ring
    // holds the caller's bytes as they came; the key reader decodes them.
    if (freeSlots(tail, rxHead.load(std::memory_order_acquire)) == 0) break;
    xoffReceived.store(false);
    rxRing[tail] = byte;
    tail = nextIndex(tail);
    rxTail.store(tail, std::memory_order_release);
  }
  // The bytes held back for want of room have come all the same, and an
  // XOFF holds only until the next byte: the newest one decides. (They are
  // offered again later, and in order come to the same state.) So a caller
  // who floods and then sends XON, or XOFF, is obeyed at once.
  if (taken < count) xoffReceived.store(bytes[count - 1] == xoffByte);
  platform::wakeInput();
  return taken;
}

void openPort(int portNumber) {
  if (portOpen || portNumber < 1 || portNumber > 4) return;
  rxHead.store(0);
  rxTail.store(0);
  xoffReceived.store(false);
  startCallerCharset();
  platform::setLineReceiver(serialInterrupt);
  platform::setLineFlowGate(&xoffReceived);
  platform::setLineWaitHook([](bool starts) { supervision.sendWaitPass(starts); });
  openError.clear();
  portOpen = platform::lineOpen(portNumber, openError);
}

const std::string& portOpenError() { return openError; }

void closePort() {
  if (!portOpen) return;
  portOpen = false;
  platform::lineClose();
}

std::int32_t rateDivisor(std::int32_t rate) { return rate == 0 ? 0 : uartBaseRate / rate; }

void setRate(std::int32_t rate) {
  if (rate == 0 || !portOpen) return;
  const std::int32_t divisor = rateDivisor(rate);
  // A divisor of 0 (a rate above 115200) would stop an 8250; a Linux device
  // takes such rates directly, so the rate itself is asked for.
  platform::lineSetSpeed(divisor == 0 ? rate : uartBaseRate / divisor);
}

void setLineControl(int dataBits, int parity, int stopBits) {
  const bool valid = dataBits >= 5 && dataBits <= 8 && parity >= 0 && parity <= 2 && stopBits >= 1 && stopBits <= 2;
  if (!valid || !portOpen) return;
  platform::lineSetFormat(dataBits, parity, stopBits);
}

void setLineParams(std::int32_t rate, int dataBits, int parity, int stopBits) {
  if (!portOpen) return;
  setRate(rate);
  setLineControl(dataBits, parity, stopBits);
}

bool dataWaiting() { return rxHead.load(std::memory_order_relaxed) != rxTail.load(std::memory_order_acquire); }

bool portIsOpen() { return portOpen; }

bool callerHoldsSending() { return xoffReceived.load(); }

bool carrierPresent() { return portOpen && platform::lineCarrier(); }

std::uint8_t receiveByte() {
  const std::uint16_t head = rxHead.load(std::memory_order_relaxed);
  if (head == rxTail.load(std::memory_order_acquire)) return 0xFF;
  const std::uint8_t byte = rxRing[head];
  rxHead.store(nextIndex(head), std::memory_order_release);
  return byte;
}

void sendByte(std::uint8_t byte) {
  if (portOpen) platform::lineSend(inCallerCharset(std::string_view(reinterpret_cast<const char*>(&byte), 1)));
}

void sendText(std::string_view text) {
  if (portOpen) platform::lineSend(inCallerCharset(text));
}

void flushLine(int maxWaitMs) {
  if (portOpen) platform::lineFlushFor(maxWaitMs);
}

}  // namespace door
