// What the driver knows about the caller and the connection. There is one
// record, filled once during start-up and read by the rest of the door.
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The longest text a record field (and every other door string) holds.
inline constexpr std::size_t maxStringLength = 255;

struct CallerRecord {
  std::string userName;
  std::string firstName;
  std::string doorTitle;
  std::string city;
  std::string phoneNumber;
  bool ansiEnabled = true;
  std::int16_t securityLevel = 0;
  std::int32_t baudRate = 0;  // 0: a local visit
  std::int16_t minutesLeft = 60;
  std::int32_t lockedRate = 0;
  std::string dropFileDir;
  std::string alias;
  bool errorCorrecting = false;
  std::int16_t nodeNumber = 1;
  std::int16_t irqOverride = 0;
  std::int16_t comPort = 0;
  // What DOOR32.SYS's first two lines say about the connection: the comm
  // type (0 local, 1 serial, 2 telnet) and the descriptor the BBS handed
  // over. Both are unreliable in practice, so the line is chosen from them
  // only defensively; -1 when the drop file carries neither.
  std::int16_t commType = -1;
  std::int32_t commHandle = -1;
};

extern CallerRecord caller;

// A visit is remote when the BBS gave a connect rate.
inline bool remoteVisit() { return caller.baudRate != 0; }

// The part of a name before its first blank (all of it when it has none).
std::string firstNameOf(const std::string& userName);

}  // namespace door
