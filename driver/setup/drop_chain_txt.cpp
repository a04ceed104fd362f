// CHAIN.TXT (BBS type WWIV).
#include "driver/setup/drop_readers.h"
#include "driver/setup/drop_text.h"

#include <array>

namespace door {
namespace {

constexpr std::array chainLines = {
    LineRule{2, ReadAs::text, Field::alias},
    LineRule{3, ReadAs::text, Field::userName},
    LineRule{11, ReadAs::number, Field::securityLevel},
    LineRule{14, ReadAs::flag, Field::ansiEnabled, "1"},
    LineRule{16, ReadAs::seconds, Field::minutesLeft},
    LineRule{20, ReadAs::number, Field::baudRate},
    LineRule{21, ReadAs::number, Field::comPort},
};
static_assert(linesRise(chainLines));

constexpr TextDropFormat chainTxt{"CHAIN.TXT", "CHAIN.TXT", {"CHAIN.TXT"}, chainLines};

}  // namespace

void readChainTxt() { readTextDropFile(chainTxt); }

}  // namespace door
