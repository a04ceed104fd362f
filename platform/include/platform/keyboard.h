// The sysop's keyboard, as the PC keyboard service reports it: an ordinary key
// gives its code page 437 character code; an extended key gives 0 and then its
// scan code on the next read.
#pragma once

#include <cstdint>

namespace platform {

// True when a key (or the second half of an extended key) is waiting. Never
// blocks. Always false without a sysop's terminal.
bool keyPressed();

// The next key code; only called after keyPressed() said yes.
std::uint8_t readKey();

// Takes the first extended key waiting and gives its scan code, even from
// behind ordinary keys, which stay waiting in order. For a wait that can act
// on the sysop's keys but has no use for text (sending held up by the line).
bool takeExtendedKey(std::uint8_t& scanCode);

// PC scan codes of the extended keys the door knows.
namespace scan {
inline constexpr std::uint8_t f1 = 0x3B;
inline constexpr std::uint8_t f2 = 0x3C;
inline constexpr std::uint8_t f3 = 0x3D;
inline constexpr std::uint8_t f4 = 0x3E;
inline constexpr std::uint8_t f5 = 0x3F;
inline constexpr std::uint8_t f6 = 0x40;
inline constexpr std::uint8_t f7 = 0x41;
inline constexpr std::uint8_t f8 = 0x42;
inline constexpr std::uint8_t f9 = 0x43;
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t pageUp = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t pageDown = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
inline constexpr std::uint8_t altD = 0x20;
}  // namespace scan

}  // namespace platform
