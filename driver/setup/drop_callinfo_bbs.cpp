// CALLINFO.BBS (BBS type WC).
#include "driver/setup/drop_readers.h"
#include "driver/setup/drop_text.h"

#include <array>

namespace door {
namespace {

constexpr std::array callinfoLines = {
    LineRule{1, ReadAs::text, Field::userNameAndAlias},
    LineRule{2, ReadAs::speedCode, Field::baudRate},
    LineRule{3, ReadAs::text, Field::city},
    LineRule{4, ReadAs::number, Field::securityLevel},
    LineRule{5, ReadAs::number, Field::minutesLeft},
    LineRule{6, ReadAs::flag, Field::ansiEnabled, "COLOR"},
    LineRule{17, ReadAs::text, Field::phoneNumber},
    LineRule{29, ReadAs::portText, Field::comPort},
    // Any connection but a plain one (a missing line included) corrects errors.
    LineRule{33, ReadAs::flagUnless, Field::errorCorrecting, "Normal Connection"},
    LineRule{35, ReadAs::number, Field::nodeNumber},
};
static_assert(linesRise(callinfoLines));

constexpr TextDropFormat callinfoBbs{"callinfo.bbs", "callinfo.bbs", {"CALLINFO.BBS"}, callinfoLines};

}  // namespace

void readCallinfoBbs() { readTextDropFile(callinfoBbs); }

}  // namespace door
