#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
build/bench/bench_idle_wait "${1:-10}"
build/bench/bench_file_throughput 5
build/bench/bench_charset_throughput 5
