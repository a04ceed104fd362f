#!/usr/bin/env bash
# Mutation check of the door's guarantees: each mutation below changes one
# line of the source (the hang-up watch, the bounds, the hashes, the syncs,
# the gates and checks), the program and its tests are built in a build
# directory of their own (build-mutate, so build/ is left alone), and the
# tests named for that mutation are run. A mutation the tests do not catch
# survives, and the script fails. The source is put back after each mutation
# and whatever ends the script. Not part of the test suite: run it by hand.
#
#   scripts/mutate.sh            every mutation, after a run of their tests unmutated
#   scripts/mutate.sh NAME...    only these
#   MUTATE_BUILD=dir MUTATE_JOBS=n MUTATE_BASELINE=0 scripts/mutate.sh
set -uo pipefail
cd "$(dirname "$0")/.."
build="${MUTATE_BUILD:-build-mutate}"
jobs="${MUTATE_JOBS:-8}"
baseline="${MUTATE_BASELINE:-1}"

# One mutation a record: "name file tests" (tests: a ctest -R pattern), then
# the original text and its replacement, each on a line of its own after
# "- " and "+ ". The original must occur exactly once in the file.
mutations() {
  cat <<'EOF'
hang-up-watch-when-full platform/linux/line.cpp FloodThenHangUp|FullRingThenHangUp|OrderlyEndOverTcp
- if ((events & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0) markHungUp();
+ if ((events & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0 && line.held < line.heldBytes.size()) markHungUp();

hang-up-asked-only-with-room platform/linux/line.cpp FloodThenHangUp|FullRingThenHangUp|OrderlyEndOverTcp
- return static_cast<short>((line.held < line.heldBytes.size() || overruns() ? POLLIN : 0) | POLLRDHUP);
+ return static_cast<short>(line.held < line.heldBytes.size() || overruns() ? (POLLIN | POLLRDHUP) : 0);

no-reading-while-bytes-held platform/linux/line.cpp FloodThenHangUp|FullRingThenHangUp
- if ((events & POLLIN) != 0 && (line.held < line.heldBytes.size() || overrun)) {
+ if ((events & POLLIN) != 0 && (line.held == 0 || overrun)) {

held-tcp-line-not-read-on platform/linux/line.cpp FloodThenHangUp
- return line.tcp && line.held == line.heldBytes.size() && flowGate != nullptr && flowGate->load();
+ return false && line.held == line.heldBytes.size() && flowGate != nullptr && flowGate->load();

board-lock-unbounded driver/kit/door.cpp SharedBoard\.NodeStoppedHoldingTheBoard
- if (left.count() <= 0) return file;
+ if (left.count() < 0 && false) return file;

board-lock-wait-ignores-hang-up driver/kit/door.cpp SharedBoard\.HangUpWhileWaitingForTheBoard
- wait(std::min(left, std::chrono::milliseconds(lockStepMs)));
+ pause(std::min(left, std::chrono::milliseconds(lockStepMs)));

trim-ignores-the-hash app/board_file.cpp BoardTest\.Trim|SharedBoard\.TwoNodesTrimming|ConcurrentDoors
- return hash == listed.hash;
+ return hash == listed.hash || listed.length >= 0;

entry-not-synced app/board_file.cpp SavedBoard
- if (written) written = board.sync();
+ if (written) written = qrib::Result<>{};

sync-does-nothing platform/common/files.cpp SavedBoard
- do result = fsync(fd);
+ do result = fd < 0;

shell-gate-open driver/supervise/sysop_keys.cpp ShellGate|NoShellUnlessEnabled
- if (!shellEnabled()) return logEvent("sysop shell refused: the shell is off");
+ if (false) return logEvent("sysop shell refused: the shell is off");

odd-files-opened platform/common/files.cpp OddFileInAVisit|OddFileAtSetup
- if (!S_ISREG(info.st_mode)) {
+ if (S_ISDIR(info.st_mode)) {

standard-descriptors-left-closed platform/linux/process.cpp StandardDescriptors
- openStandardDescriptors();
+ static_cast<void>(&openStandardDescriptors);

shell-gets-the-doors-descriptors platform/linux/process.cpp ShellDescriptors
- close_range(STDERR_FILENO + 1, ~0U, 0);
+ static_cast<void>(&close_range);

stderr-not-escaped platform/linux/process.cpp ControlBytesFromTheFilesAreEscapedOnStandardError
- const std::string utf8 = cp437ToLogText(text);
+ const std::string utf8 = cp437ToUtf8(text);

log-line-left-torn platform/common/log_file.cpp LogOnAFullDisk
- if (written > 0 && !ok) undoTornLine(fd, written);
+ if (written > 0 && !ok) static_cast<void>(&undoTornLine);

log-not-appended platform/common/log_file.cpp RotatedLog|VisitLog
- const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
+ const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,

log-through-a-second-link platform/common/log_file.cpp LogWithASecondLink
- } else if (info.st_nlink > 1) {
+ } else if (info.st_nlink > 1000) {
EOF
}

names=() files=() tests=() froms=() tos=()
while IFS= read -r header; do
  [[ -z "$header" ]] && continue
  IFS= read -r from
  IFS= read -r to
  read -r name file pattern <<<"$header"
  names+=("$name") files+=("$file") tests+=("$pattern") froms+=("${from#- }") tos+=("${to#+ }")
done < <(mutations)

# How often text occurs in a file; with a replacement, the file is rewritten
# with it (literal text, never a pattern).
occurrences() {
  FROM="$2" awk 'BEGIN { from = ENVIRON["FROM"] }
    { line = $0; while ((i = index(line, from)) > 0) { n++; line = substr(line, i + length(from)) } }
    END { print n + 0 }' "$1"
}
replaceOnce() {
  FROM="$2" TO="$3" awk 'BEGIN { from = ENVIRON["FROM"]; to = ENVIRON["TO"] }
    { i = index($0, from); if (i > 0) $0 = substr($0, 1, i - 1) to substr($0, i + length(from)); print }' "$1" >"$1.mutating"
  cat "$1.mutating" >"$1" && rm -f "$1.mutating"
}

saved=$(mktemp -d)
mutated=""
restore() {
  if [[ -n "$mutated" ]]; then
    cat "$saved/original" >"$mutated"
    touch "$mutated"  # newer than the mutated build's objects: rebuilt next time
    rm -f "$mutated.mutating"
    mutated=""
  fi
}
trap 'restore; rm -rf "$saved"' EXIT
trap 'exit 130' INT TERM HUP

selected=()
if (($# > 0)); then
  for wanted in "$@"; do
    found=0
    for i in "${!names[@]}"; do [[ "${names[$i]}" == "$wanted" ]] && selected+=("$i") && found=1; done
    ((found)) || { echo "mutate.sh: no mutation named $wanted" >&2; exit 2; }
  done
else
  selected=("${!names[@]}")
fi

# Every mutation applies exactly once before anything is built.
for i in "${selected[@]}"; do
  count=$(occurrences "${files[$i]}" "${froms[$i]}")
  if [[ "$count" != 1 ]]; then
    echo "mutate.sh: ${names[$i]}: the original occurs $count times in ${files[$i]}" >&2
    exit 2
  fi
done

mkdir -p "$build/mutate-logs"
logs="$build/mutate-logs"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRIB_WERROR=ON >"$logs/configure.log" 2>&1 ||
    { tail -n 20 "$logs/configure.log"; exit 1; }
fi

buildAll() { cmake --build "$build" >"$1" 2>&1; }
# Runs the tests matching a pattern; prints "ran failed" (ran 0: none matched).
runTests() {
  ctest --test-dir "$build" -R "$1" -j "$jobs" --timeout 180 --output-on-failure >"$2" 2>&1
  local summary
  summary=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$2" | tail -n 1)
  if [[ -z "$summary" ]]; then
    echo "0 0"
  else
    echo "$(awk '{print $NF}' <<<"$summary") $(awk '{print $1}' <<<"$summary")"
  fi
}

status=0
if ((baseline)); then
  if ! buildAll "$logs/baseline-build.log"; then
    tail -n 20 "$logs/baseline-build.log"
    exit 1
  fi
  for i in "${selected[@]}"; do
    read -r ran failed < <(runTests "${tests[$i]}" "$logs/${names[$i]}.baseline.log")
    if ((ran == 0 || failed > 0)); then
      echo "mutate.sh: ${names[$i]}: its tests ($ran) do not pass unmutated ($failed failed): see $logs/${names[$i]}.baseline.log" >&2
      status=1
    fi
  done
  ((status == 0)) || exit 1
fi

results=()
for i in "${selected[@]}"; do
  name="${names[$i]}"
  cp -p "${files[$i]}" "$saved/original"
  mutated="${files[$i]}"
  replaceOnce "${files[$i]}" "${froms[$i]}" "${tos[$i]}"
  if ! buildAll "$logs/$name.build.log"; then
    verdict="NOT BUILT"
    detail="see $logs/$name.build.log"
    status=1
  else
    read -r ran failed < <(runTests "${tests[$i]}" "$logs/$name.log")
    if ((ran == 0)); then
      verdict="NO TESTS"
      detail="nothing matches ${tests[$i]}"
      status=1
    elif ((failed == 0)); then
      verdict="SURVIVED"
      detail="$ran tests passed"
      status=1
    else
      verdict="caught"
      detail="$failed of $ran tests failed"
    fi
  fi
  restore
  results+=("$(printf '%-34s %-10s %-38s %s' "$name" "$verdict" "${files[$i]}" "$detail")")
done
# The mutated build goes back to the source as it is.
buildAll "$logs/restored-build.log" || true

printf '%-34s %-10s %-38s %s\n' "mutation" "result" "file" "tests"
printf '%s\n' "${results[@]}"
exit $status
