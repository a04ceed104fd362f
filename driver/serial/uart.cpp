// The caller's line.
#include "driver/serial/uart.h"

#include "platform/line.h"
#include "platform/wait.h"

namespace door {

std::array<std::uint8_t, rxRingSize> rxRing{};
std::atomic<std::uint16_t> rxHead{0};
std::atomic<std::uint16_t> rxTail{0};
std::atomic<bool> xoffReceived{false};
bool portOpen = false;

namespace {
std::uint16_t nextIndex(std::uint16_t index) { return static_cast<std::uint16_t>((index + 1) % rxRingSize); }
}  // namespace

void serialInterrupt(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t tail = rxTail.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == xoffByte) {
      xoffReceived.store(true);
      continue;
    }
    if (byte == xonByte) {
      xoffReceived.store(false);
      continue;
    }
    xoffReceived.store(false);
    rxRing[tail] = byte;
    tail = nextIndex(tail);
    rxTail.store(tail, std::memory_order_release);
  }
  platform::wakeInput();
}

void openPort(int portNumber) {
  if (portOpen || portNumber < 1 || portNumber > 4) return;
  rxHead.store(0);
  rxTail.store(0);
  xoffReceived.store(false);
  platform::setLineReceiver(serialInterrupt);
  portOpen = platform::lineOpen(portNumber);
}

void closePort() {
  if (!portOpen) return;
  portOpen = false;
  platform::lineClose();
}

bool dataWaiting() { return rxHead.load(std::memory_order_relaxed) != rxTail.load(std::memory_order_acquire); }

bool carrierPresent() { return portOpen && platform::lineCarrier(); }

std::uint8_t receiveByte() {
  const std::uint16_t head = rxHead.load(std::memory_order_relaxed);
  if (head == rxTail.load(std::memory_order_acquire)) return 0xFF;
  const std::uint8_t byte = rxRing[head];
  rxHead.store(nextIndex(head), std::memory_order_release);
  return byte;
}

void sendText(std::string_view text) {
  if (portOpen) platform::lineSend(text);
}

}  // namespace door
