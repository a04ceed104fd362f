#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
build/bench/bench_idle_wait "${1:-10}"
build/bench/bench_file_throughput 5
# The board listing: boards of 10 kB, 1 MB, 10 MB and 100 MB, and 1 GB when
# the temporary directory has room for the board and the bytes cat is given.
sizes=(10 1000 10000 100000)
free_kb=$(df -Pk "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $4 }')
if [ "${free_kb:-0}" -gt 3000000 ]; then sizes+=(1000000); fi
build/bench/bench_board_listing "${sizes[@]}"
