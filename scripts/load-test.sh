#!/usr/bin/env bash
# Builds (the default preset) and runs the load test: many door processes at
# once on one board, each a whole scripted visit over a pseudo-terminal of its
# own, starting from the sample node files. Arguments go to the driver
# (bench_load_visits --help). It prints visits per second, the doors' peak
# memory and visit times, and exits non-zero when a visit or a board was wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
exec build/bench/bench_load_visits --node-files examples "$@"
