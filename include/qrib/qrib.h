// The door kit: what a door includes. Everything is in namespace qrib:
//   qrib/visit.h   the Door value that owns the visit, the caller, the clock
//   qrib/text.h    UTF-8 and code page 437
//   qrib/file.h    shared files with their locks, text files
//   qrib/result.h  errors as values
// doc/door-kit.md has a tutorial.
#pragma once

#include "qrib/file.h"
#include "qrib/result.h"
#include "qrib/text.h"
#include "qrib/visit.h"
