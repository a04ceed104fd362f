// The public face of the door driver: the one header a door includes.
// It gathers what a door program uses and nothing of the driver's inner
// workings: start-up and the check report, the caller record, output,
// input, file display and ANSI detection, pauses, ending the door, runtime
// errors, text-file reading, the visit log and the node status, and the
// platform's files (the board file's locked open). A door built against the
// installed library includes it as <qrib/door.h>; the board in app/ includes
// nothing else of the driver or the platform (scripts/check-layers.sh).
#pragma once

// Start-up, the command line, the check report, the watcher, the lifecycle.
#include "driver/setup/command_line.h"
#include "driver/supervise/check.h"
#include "driver/supervise/lifecycle.h"
#include "driver/supervise/watch_client.h"

// The caller record and the time the caller has left.
#include "driver/setup/caller_record.h"
#include "driver/supervise/time_accounting.h"

// Output, input, file display and ANSI detection, the caller's line.
#include "driver/serial/uart.h"
#include "driver/term/file_display.h"
#include "driver/term/input.h"
#include "driver/term/output.h"

// Text files, strings, the visit log, the node status.
#include "driver/setup/strings.h"
#include "driver/setup/text_file.h"
#include "driver/supervise/node_status.h"
#include "driver/supervise/visit_log.h"

// The platform: pauses and the clock, files and their locks, the local
// keyboard and screen, ending the program and runtime errors.
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/wait.h"
