// The caller's line: open and close, line parameters, the receive ring filled
// by the line's receive side, carrier detect, and sending with XON/XOFF.
#pragma once

#include "driver/serial/serial_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// The receive ring (in the line's part of the driver's state). One producer
// (the receive side) writes only rxTail and the slots; one consumer (the main
// line) writes only rxHead. It holds at most 1023 unread bytes: the receive
// side takes no more until the door has read some, so a full ring never wraps
// round to look empty.

// XON and XOFF from the caller resume and pause sending; neither is stored.
inline constexpr std::uint8_t xonByte = 0x11;
inline constexpr std::uint8_t xoffByte = 0x13;
// True while the caller's XOFF holds the door's sending back.
bool callerHoldsSending();

// The 8250's clock over 16: the rate a divisor of 1 gives.
inline constexpr std::int32_t uartBaseRate = 115200;

// Opens COM1 to COM4; does nothing when already open or for another number.
// Why a line did not open is kept for the start-up's message.
void openPort(int portNumber);
const std::string& portOpenError();
// True from an openPort that opened the line to the closePort.
bool portIsOpen();
// Does nothing when the port is not open.
void closePort();

// Only while the port is open: the rate, then the character format.
void setLineParams(std::int32_t rate, int dataBits, int parity, int stopBits);
// The divisor rule: 115200 / rate, truncated; rate 0 changes nothing.
void setRate(std::int32_t rate);
// The character format: 5 to 8 data bits, parity 0 none, 1 odd, 2 even,
// 1 or 2 stop bits. Out-of-range arguments change nothing.
void setLineControl(int dataBits, int parity, int stopBits);

// The divisor latch value for a rate (0 above 115200).
std::int32_t rateDivisor(std::int32_t rate);

bool dataWaiting();
bool carrierPresent();
// The oldest byte of the ring; FFh when it is empty.
std::uint8_t receiveByte();
// The oldest byte, left in the ring (only once dataWaiting() said yes).
std::uint8_t peekByte();
// Where the receive side has filled the ring up to: it moves with every byte
// received.
std::uint16_t receivedMark();

// Runs on the receive side for every run of bytes the line delivers; returns
// how many it took (it stops at a byte the full ring has no room for). Even
// then the flow state follows the newest byte of the run: XOFF holds sending
// only while no other byte has come after it.
std::size_t serialInterrupt(const std::uint8_t* bytes, std::size_t count);

// Sends one byte, or a string byte by byte in order; nothing while the port
// is not open. The bytes are gathered and go out before the door next waits
// or pauses. Whenever whole pieces are gathered they are written, and while
// the line holds them back (the caller's XOFF, a line that takes nothing)
// the door waits here with its checks (the sysop's keys, the time and idle
// limits, signals): a sysop's chat or shell started there runs in this
// wait, between whole writes, never inside one.
void sendByte(std::uint8_t byte);
void sendText(std::string_view text);
// Sends what is gathered now, waiting at most maxWaitMs for the line to take
// it and running no checks; what it does not take stays queued, in order.
void flushLine(int maxWaitMs);

// While the door ends (its ending message, then the pause before the exit),
// sending runs no checks and never waits for the line, and the pause gives
// the line its time to take what is queued: the checks would only find the
// same ending again, and the exit path sends the rest within its bound.
class EndingSends {
 public:
  EndingSends();
  ~EndingSends();
  EndingSends(const EndingSends&) = delete;
  EndingSends& operator=(const EndingSends&) = delete;
};

// The driver's waits: what is gathered goes out first, waiting with the
// checks as sendText does; then the wait for input (platform::waitForInput),
// which a wait for the line already ends; and the pause, which never ends
// early.
void waitForInput(int ms);
void pauseMs(int ms);

}  // namespace door
