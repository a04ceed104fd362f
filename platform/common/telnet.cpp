// The telnet layer.
#include "telnet.h"

namespace platform {
namespace {

// Telnet commands (RFC 854) the receive side tells apart.
constexpr std::uint8_t subnegotiationEnd = 240;    // SE
constexpr std::uint8_t subnegotiationBegin = 250;  // SB
constexpr std::uint8_t firstOptionCommand = 251;   // WILL; WONT, DO and DONT follow
constexpr std::uint8_t cr = 13;
constexpr std::uint8_t lf = 10;
constexpr std::uint8_t nul = 0;

}  // namespace

std::size_t telnetReceive(TelnetReceiver& state, std::uint8_t* bytes, std::size_t count) {
  using Phase = TelnetReceiver::Phase;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    switch (state.phase) {
      case Phase::afterCr:
        state.phase = Phase::data;
        if (byte == nul || byte == lf) break;
        [[fallthrough]];
      case Phase::data:
        if (byte == telnetIac) {
          state.phase = Phase::command;
          break;
        }
        bytes[kept++] = byte;
        if (byte == cr) state.phase = Phase::afterCr;
        break;
      case Phase::command:
        if (byte == telnetIac) {
          bytes[kept++] = byte;
          state.phase = Phase::data;
        } else if (byte >= firstOptionCommand) {
          state.phase = Phase::option;
        } else if (byte == subnegotiationBegin) {
          state.phase = Phase::subnegotiation;
          state.subnegotiationLength = 0;
        } else {
          state.phase = Phase::data;  // NOP, AYT, GA, a stray SE, ...: nothing for the door
        }
        break;
      case Phase::option:
        state.phase = Phase::data;
        break;
      case Phase::subnegotiation:
        if (byte == telnetIac)
          state.phase = Phase::subIac;
        else if (++state.subnegotiationLength > maxSubnegotiation)
          state.phase = Phase::data;
        break;
      case Phase::subIac:
        // IAC SE ends it; IAC IAC is a 255 inside it, still part of it.
        state.phase = byte == subnegotiationEnd ? Phase::data : Phase::subnegotiation;
        break;
    }
  }
  return kept;
}

void telnetSend(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    out += c;
    if (static_cast<std::uint8_t>(c) == telnetIac) out += c;
  }
}

}  // namespace platform
