// SFDOORS.DAT (BBS type SF).
#include "driver/setup/drop_readers.h"
#include "driver/setup/drop_text.h"

#include <array>

namespace door {
namespace {

constexpr std::array sfdoorsLines = {
    LineRule{2, ReadAs::text, Field::userNameAndAlias},
    LineRule{5, ReadAs::number, Field::baudRate},
    LineRule{6, ReadAs::number, Field::comPort},
    LineRule{7, ReadAs::number, Field::minutesLeft},
    LineRule{10, ReadAs::flag, Field::ansiEnabled, "TRUE"},
    LineRule{11, ReadAs::number, Field::securityLevel},
    LineRule{21, ReadAs::flag, Field::errorCorrecting, "TRUE"},
    LineRule{24, ReadAs::number, Field::nodeNumber},
};
static_assert(linesRise(sfdoorsLines));

constexpr TextDropFormat sfdoorsDat{"sfdoors.dat", "sfdoors.dat", {"SFDOORS.DAT"}, sfdoorsLines};

}  // namespace

void readSfdoorsDat() { readTextDropFile(sfdoorsDat); }

}  // namespace door
