#!/usr/bin/env bash
# Long runs on demand, none of them part of the test suite: every fuzz target
# to a number of executions spread over the cores it is given, the random-kill
# campaign of the board's save and trim, and the load test. Prints a figure
# per run and exits non-zero when any of them found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: scripts/campaign.sh [options] [fuzz] [kill] [load]
Runs the named campaigns (all three when none is named):
  fuzz   every fuzz target (built with the "fuzz" preset in build-fuzz/) to
         --runs executions, the line target to --line-runs (inputs of at
         most 256 bytes), with libFuzzer's
         -fork over --cores processes; edges are counted over the corpus
         before and after, and the grown corpus is kept in
         build-fuzz/campaign/<target>/ for the next run
  kill   bench_kill_campaign (the "default" preset, build/): --trials kills
         of a save and as many of a save and trim, --nodes doors at once
  load   bench_load_visits: --visits whole visits, --doors at once (a door
         mostly waits on its caller: fifty of them keep a few cores busy)
Options:
  --cores N        processes at once (5)
  --runs N         executions per fuzz target (10000000)
  --line-runs N    executions of the line target (1000000)
  --targets "A B"  only these fuzz targets (all in fuzz/)
  --max-time S     stop a fuzz target after S seconds, whatever it reached (no bound)
  --trials N       kill trials of each kind (1000)
  --nodes N        doors at once in a kill trial (3)
  --visits N       visits of the load test (5000)
  --doors N        doors at once in the load test (50)
  -h, --help       this text
Fuzz crashes go to build-fuzz/campaign/<target>-crash-*; logs to
build-fuzz/campaign/<target>.log.
EOF
}

cores=5
runs=10000000
line_runs=1000000
targets=""
max_time=0
trials=1000
nodes=3
visits=5000
doors=50
wanted=()
while (($#)); do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --cores) cores="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --line-runs) line_runs="$2"; shift 2 ;;
    --targets) targets="$2"; shift 2 ;;
    --max-time) max_time="$2"; shift 2 ;;
    --trials) trials="$2"; shift 2 ;;
    --nodes) nodes="$2"; shift 2 ;;
    --visits) visits="$2"; shift 2 ;;
    --doors) doors="$2"; shift 2 ;;
    fuzz | kill | load) wanted+=("$1"); shift ;;
    *) echo "unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
((${#wanted[@]})) || wanted=(fuzz kill load)

status=0

# The edges a target's corpus reaches: libFuzzer's count once it has run
# every input once.
edges() {
  "$1" -runs=0 -timeout=10 -rss_limit_mb=2048 "${@:2}" 2>&1 | grep -m1 -o 'INITED cov: [0-9]*' | awk '{print $3}'
}

fuzz_campaign() {
  mkdir -p build-fuzz
  if ! scripts/build.sh fuzz >build-fuzz/build.log 2>&1; then
    tail -n 40 build-fuzz/build.log
    return 1
  fi
  local out="$PWD/build-fuzz/campaign"
  mkdir -p "$out"
  local list="$targets"
  if [[ -z "$list" ]]; then
    for binary in build-fuzz/fuzz/fuzz_*; do list+=" ${binary##*/fuzz_}"; done
  fi
  for name in $list; do
    local binary="build-fuzz/fuzz/fuzz_$name" seeds="fuzz/corpus/$name" corpus="$out/$name"
    local log="$out/$name.log" want="$runs"
    [[ "$name" == line ]] && want="$line_runs"
    mkdir -p "$corpus"
    local before after started elapsed executed rate failed=""
    before=$(edges "$binary" "$corpus" "$seeds")
    started=$(date +%s)
    local limits=(-runs="$want")
    # The line target's input is a script of caller and door actions, two
    # bytes and more each, every one a few system calls and waits: 128
    # actions a script at most keep it near a thousand scripts a second.
    [[ "$name" == line ]] && limits+=(-max_len=256)
    ((max_time > 0)) && limits+=(-max_total_time="$max_time")
    # Targets that run the door in a scratch directory want an absolute
    # artifact prefix.
    if ! "$binary" -fork="$cores" "${limits[@]}" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$out/$name-" "$corpus" "$seeds" >"$log" 2>&1; then
      failed=yes
    fi
    elapsed=$(($(date +%s) - started))
    executed=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
    executed=${executed:-0}
    rate=$((executed / (elapsed > 0 ? elapsed : 1)))
    after=$(edges "$binary" "$corpus" "$seeds")
    local found
    found=$(find "$out" -maxdepth 1 -name "$name-*" -type f | wc -l)
    if [[ -n "$failed" || "$found" -gt 0 ]]; then
      echo "fuzz $name: FAILED after $executed executions in ${elapsed}s ($found inputs kept as $out/$name-*; see $log)"
      status=1
    else
      local short=""
      ((executed < want)) && short=" (short of $want)"
      echo "fuzz $name: $executed executions$short in ${elapsed}s, $rate/s on $cores cores, edges $before -> $after, 0 crashes"
    fi
  done
}

kill_campaign() {
  scripts/build.sh default >/dev/null
  build/bench/bench_kill_campaign --trials "$trials" --nodes "$nodes"
}

load_campaign() {
  scripts/build.sh default >/dev/null
  build/bench/bench_load_visits --node-files examples --visits "$visits" --doors "$doors"
}

for campaign in "${wanted[@]}"; do
  echo "== $campaign ($(date -u +%H:%M:%S))"
  "${campaign}_campaign" || status=1
done
echo "== done ($(date -u +%H:%M:%S))"
exit $status
