#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus,
# then for a while on its own (default 20 seconds a target). New inputs go to
# a scratch corpus under build-fuzz/, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
mkdir -p build-fuzz
if ! scripts/build.sh fuzz >build-fuzz/build.log 2>&1; then
  tail -n 40 build-fuzz/build.log
  exit 1
fi
status=0
for binary in build-fuzz/fuzz/fuzz_*; do
  name="${binary##*/fuzz_}"
  seeds="fuzz/corpus/$name"
  scratch="build-fuzz/corpus/$name"
  mkdir -p "$scratch" "$seeds"
  log="build-fuzz/$name.log"
  # Crash files go beside the log, by absolute path: some targets run the
  # door inside a scratch directory.
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$PWD/build-fuzz/$name-" "$scratch" "$seeds" >"$log" 2>&1; then
    execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz $name: ${execs:-?} runs, no failure"
  else
    echo "fuzz $name: FAILED (see $log)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
