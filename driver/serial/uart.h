// The caller's line: open and close, the receive ring filled by the line's
// receive side, carrier detect, and sending.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace door {

// The receive ring. One producer (the receive side) writes only rxTail and
// the slots; one consumer (the main line) writes only rxHead. A byte that
// arrives while 1023 are unread makes the ring read as empty.
inline constexpr std::size_t rxRingSize = 1024;
extern std::array<std::uint8_t, rxRingSize> rxRing;
extern std::atomic<std::uint16_t> rxHead;
extern std::atomic<std::uint16_t> rxTail;

// XON and XOFF from the caller resume and pause sending; neither is stored.
inline constexpr std::uint8_t xonByte = 0x11;
inline constexpr std::uint8_t xoffByte = 0x13;
extern std::atomic<bool> xoffReceived;

extern bool portOpen;

// Opens COM1 to COM4; does nothing when already open or for another number.
void openPort(int portNumber);
// Does nothing when the port is not open.
void closePort();

bool dataWaiting();
bool carrierPresent();
// The oldest byte of the ring; FFh when it is empty.
std::uint8_t receiveByte();

// Runs on the receive side for every run of bytes the line delivers.
void serialInterrupt(const std::uint8_t* bytes, std::size_t count);

// Sends every byte of text to the caller, in order; a byte the line cannot
// take within the send budget is dropped. Sends nothing while no port is open.
void sendText(std::string_view text);

}  // namespace door
