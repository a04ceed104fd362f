// The caller record: what the driver knows about the caller and the
// connection. There is one record, filled once during start-up; a door reads
// it and sets only its own title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The record as start-up filled it.
const CallerRecord& callerRecord();

// The door's name, shown on the sysop's status line; at most
// maxStringLength bytes are kept.
void setDoorTitle(std::string_view title);

// A visit is remote when the BBS gave a connect rate.
inline bool remoteVisit() { return callerRecord().baudRate != 0; }

}  // namespace door
