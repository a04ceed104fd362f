#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their figures, each as a ratio to
# the bare tool (cat) doing the same on the same kind of line.
# Usage: scripts/bench.sh [idle seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null

# A 5 MB ANSI title shown to an ANSI caller on a pseudo-terminal (headless
# and with the sysop's screen on) and on a loopback TCP socket (telnet off
# and on): the door's CPU time against cat's sending the same bytes.
file_throughput() {
  build/bench/bench_file_throughput 5
}

# A caller's key and its echo, one key at a time, headless and with the
# sysop's screen on, next to a bare cat echoing on the same kind of line;
# then the wake-ups of 2,000 keys typed apart.
echo_latency() {
  build/bench/bench_echo_latency 3000
}

# What a door waiting for a key costs: CPU time and wake-ups.
idle_wait() {
  build/bench/bench_idle_wait "$1"
}

# The same kind of file to a code page 437 caller and to a UTF-8 caller.
charset_throughput() {
  build/bench/bench_charset_throughput 5
}

# The board listing: boards of 10 kB, 1 MB, 10 MB and 100 MB, and 1 GB when
# the temporary directory has room for the board and the bytes cat is given;
# time, CPU time against cat's and peak memory; and the real program's title
# timed from the answer to the ANSI probe.
board_listing() {
  local sizes=(10 1000 10000 100000)
  local free_kb
  free_kb=$(df -Pk "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $4 }')
  if [ "${free_kb:-0}" -gt 3000000 ]; then sizes+=(1000000); fi
  build/bench/bench_board_listing "${sizes[@]}"
}

file_throughput
charset_throughput
echo_latency
board_listing
idle_wait "${1:-60}"
