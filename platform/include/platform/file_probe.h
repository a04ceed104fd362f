// Whether a file could be read or appended to, found without writing,
// locking or creating anything (probeAppend, for a door's shared files, is
// in qrib/files.h).
#pragma once

#include "platform/shared_files.h"

#include <string>
#include <string_view>

namespace platform {

// Whether a file opens for reading: 0, or the DOS error number (2 or 3 when
// it or its directory is missing) with the system's reason ("Permission
// denied", "Is a directory").
int readFailure(std::string_view dosPath, std::string& reason);

// Whether the visit log (a Linux path) could take a line now, by the log's
// own rules (no symbolic link, a regular file of one link, created when
// missing); false with the reason when not; exists tells whether anything
// has the name. Nothing is written or created.
bool probeLogAppend(const std::string& path, bool& exists, std::string& reason);

}  // namespace platform
