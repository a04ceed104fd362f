#!/usr/bin/env bash
# Builds (the default preset) and runs the random-kill campaign: several doors
# save to one board at once and each is killed with SIGKILL at a random moment
# of its save, or of its save and trim (300 trials of each by default, a few
# minutes). Every board is checked; it exits non-zero on any torn board, lost
# or doubled entry, half-done trim, or new file the next trim did not remove.
# Options: --trials N --nodes N --batch N --max-delay MS --seed N
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
exec build/bench/bench_kill_campaign "$@"
