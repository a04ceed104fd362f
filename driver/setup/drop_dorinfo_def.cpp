// DORINFO1.DEF (BBS type RBBS): always this name, whatever the node, unless
// the drop file is named on the command line (DORINFO3.DEF for node 3).
#include "driver/setup/drop_readers.h"
#include "driver/setup/drop_text.h"

#include <array>

namespace door {
namespace {

constexpr std::array dorinfoLines = {
    LineRule{4, ReadAs::portText, Field::comPort},
    LineRule{5, ReadAs::number, Field::baudRate},  // "2400 BAUD,N,8,1": the number, then the rest passed over
    LineRule{7, ReadAs::text, Field::givenName},
    LineRule{8, ReadAs::text, Field::surnameAfterGiven},
    LineRule{9, ReadAs::text, Field::city},
    LineRule{10, ReadAs::flag, Field::ansiEnabled, "1"},
    LineRule{11, ReadAs::number, Field::securityLevel},
    LineRule{12, ReadAs::number, Field::minutesLeft},
};
static_assert(linesRise(dorinfoLines));

constexpr TextDropFormat dorinfoDef{"dorinfo1.def", "dorinfo1.def",
                                    {"DORINFO1.DEF", " ERROR reading from file: ", ""}, dorinfoLines};

}  // namespace

void readDorinfoDef() { readTextDropFile(dorinfoDef); }

void readDorinfoDefNamed(std::string_view name) {
  TextDropFormat named = dorinfoDef;
  named.existName = named.openName = named.texts.name = name;
  readTextDropFile(named);
}

}  // namespace door
