// Drop files as bytes, for the end-to-end tests of the setup: text files of
// CR LF lines, and a PCBoard drop file with the USERS record it points at.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qrib_test {

inline std::string dosLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// A file of n lines, "1" on each but the given ones.
inline std::string numberedLines(int n, const std::vector<std::pair<int, std::string>>& lines) {
  std::vector<std::string> all(static_cast<std::size_t>(n), "1");
  for (const auto& [line, text] : lines) all[static_cast<std::size_t>(line - 1)] = text;
  return dosLines(all);
}

// PCBOARD.SYS of PAT PCB at 14400 on COM1, naming record 1 of USERS.
inline std::string pcboardSys() {
  std::string r(128, ' ');
  r[10] = '1';
  r[11] = 'Y';
  r.replace(18, 5, "14400");
  r[23] = 1;  // record 1 of USERS
  r[24] = 0;
  r.replace(84, 8, "PAT PCB ");
  r[109] = 30;
  r[110] = 0;
  r[111] = 4;
  r[125] = '3';
  return r;
}

// The first USERS record: PCBTON, security 200.
inline std::string usersFile() {
  std::string r(400, ' ');
  r.replace(25, 6, "PCBTON");
  r[107] = static_cast<char>(200);
  return r;
}

}  // namespace qrib_test
