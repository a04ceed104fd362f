// The telnet layer at the edge of a socket line that carries the caller's
// raw telnet connection. Nothing above it sees telnet: on receive it takes
// out every IAC command (WILL/WONT/DO/DONT and their option, a
// subnegotiation IAC SB ... IAC SE, any other two-byte command), turns
// IAC IAC into the byte 255 and CR NUL or CR LF into CR; on send it doubles
// every byte 255. The door negotiates nothing of its own: the BBS did that
// before it handed the connection over. The receive side is a state machine
// over bytes, so a command split across reads anywhere is taken out whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint8_t telnetIac = 255;

struct TelnetReceiver {
  enum class Phase : std::uint8_t {
    data,          // ordinary bytes
    command,       // after IAC
    option,        // after IAC WILL, WONT, DO or DONT: the option byte
    subnegotiation,
    subIac,        // an IAC inside a subnegotiation
    afterCr,       // a CR was passed on: a NUL or LF right after it is dropped
  };
  Phase phase = Phase::data;
  // Bytes of the current subnegotiation; one that never ends is given up
  // after maxSubnegotiation bytes, so a broken client cannot make the door
  // deaf for the rest of the visit.
  std::size_t subnegotiationLength = 0;
};

// The longest subnegotiation taken (a window size is 9 bytes, a terminal
// type a few dozen).
inline constexpr std::size_t maxSubnegotiation = 1024;

// Decodes count bytes in place; returns how many remain for the door (never
// more than count).
std::size_t telnetReceive(TelnetReceiver& state, std::uint8_t* bytes, std::size_t count);

// Appends bytes to out with every 255 doubled.
void telnetSend(std::string_view bytes, std::string& out);

}  // namespace platform
