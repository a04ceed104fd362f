// TRIBBS.SYS (BBS type TRIBBS).
#include "driver/setup/drop_readers.h"
#include "driver/setup/drop_text.h"

#include <array>

namespace door {
namespace {

constexpr std::array tribbsLines = {
    LineRule{2, ReadAs::text, Field::userName},
    LineRule{4, ReadAs::number, Field::securityLevel},
    LineRule{6, ReadAs::flag, Field::ansiEnabled, "Y"},
    LineRule{7, ReadAs::number, Field::minutesLeft},
    LineRule{11, ReadAs::number, Field::nodeNumber},
    LineRule{12, ReadAs::number, Field::comPort},
    LineRule{13, ReadAs::number, Field::baudRate},
    LineRule{16, ReadAs::flag, Field::errorCorrecting, "Y"},
    LineRule{19, ReadAs::text, Field::alias},
};
static_assert(linesRise(tribbsLines));

// The existence test and the opening spell the name differently; names
// ignore case, so both find the same file.
constexpr TextDropFormat tribbsSys{"tribbs.sys", "TRIBBS.SYS", {"TRIBBS.SYS"}, tribbsLines};

}  // namespace

void readTribbsSys() { readTextDropFile(tribbsSys); }

}  // namespace door
