// DOOR.SYS (BBS type GAP).
#include "driver/setup/drop_readers.h"
#include "driver/setup/drop_text.h"

#include <array>

namespace door {
namespace {

constexpr std::array doorSysLines = {
    LineRule{1, ReadAs::portText, Field::comPort},       // "COM2:"; "COM0:" is local
    LineRule{2, ReadAs::rateIfPort, Field::baudRate},    // not read for a local visit
    LineRule{4, ReadAs::number, Field::nodeNumber},
    LineRule{10, ReadAs::text, Field::userName},
    LineRule{11, ReadAs::text, Field::city},
    LineRule{12, ReadAs::text, Field::phoneNumber},
    LineRule{15, ReadAs::number, Field::securityLevel},
    LineRule{19, ReadAs::number, Field::minutesLeft},
    LineRule{20, ReadAs::flag, Field::ansiEnabled, "GR"},
    LineRule{36, ReadAs::text, Field::alias},
    LineRule{38, ReadAs::flag, Field::errorCorrecting, "Y"},
};
static_assert(linesRise(doorSysLines));

constexpr TextDropFormat doorSys{"door.sys", "door.sys",
                                 {"DOOR.SYS", " ERROR: Could not read from file: ", ""}, doorSysLines};

}  // namespace

void readDoorSys() { readTextDropFile(doorSys); }

}  // namespace door
