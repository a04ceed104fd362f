// The board's settings: listing colours, the security needed to add an entry
// and the two title screens, from "qribs.cfg" or built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace graffiti {

struct Visit;

inline constexpr std::string_view settingsFileName = "qribs.cfg";
// A title screen's name is a DOS name: eight, a dot and three.
inline constexpr std::size_t titleNameLength = 12;

struct BoardSettings {
  std::int16_t entryColor = 9;
  std::int16_t authorColor = 11;
  std::int16_t separatorColor = 13;
  std::int16_t minSecurity = 0;
  std::string ansiTitleFile = "title.ans";
  std::string asciiTitleFile = "title.asc";
};

// Reads the settings file into settings. Without the file (or one that cannot
// be opened) every field is its default; with it every field comes from the
// file (0 or empty where the file ends early). 0, or the DOS error number of
// the first field that fails (106 for a malformed number), with problem
// naming the line and the value ("line 4: 'ten' is not a number"); the
// fields before it are read.
int readBoardSettings(BoardSettings& settings, std::string& problem);

// Reads the settings file into visit.settings. A malformed number ends the
// program (runtime error 106), the file and the problem on standard error
// first ("qrib: qribs.cfg line 4: 'ten' is not a number").
void loadBoardSettings(Visit& visit);

}  // namespace graffiti
