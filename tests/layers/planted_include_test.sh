#!/bin/sh
# The layer check catches an include that goes up: on a copy of the tree's
# platform, driver, app, public headers and examples, each planted include
# below must fail the check and be named in its report, and the copy as it
# is must pass.
#
#   tests/layers/planted_include_test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -R "$source_dir/platform" "$source_dir/driver" "$source_dir/app" "$source_dir/include" \
        "$source_dir/examples" "$work/tree/"
}

fresh_copy
"$source_dir/scripts/check-layers.sh" "$work/tree" >/dev/null || {
  echo "FAIL: the unchanged copy does not pass" >&2
  exit 1
}

# file in the copy, the header it is made to include
for plant in "driver/serial/uart.cpp driver/supervise/wait_pass.h" \
             "driver/term/input.cpp driver/supervise/sysop_keys.h" \
             "driver/setup/config.cpp driver/term/output.h" \
             "driver/core/seconds.cpp driver/setup/caller_record.h" \
             "driver/supervise/chat.h app/board_file.h" \
             "app/main.cpp driver/term/output.h" \
             "app/board_file.h platform/files.h" \
             "driver/setup/config.cpp qrib/door.h" \
             "driver/core/seconds.h qrib/text_file.h" \
             "platform/include/platform/clock.h qrib/caller.h" \
             "platform/common/files.cpp driver/setup/strings.h" \
             "include/qrib/door.h driver/term/output.h" \
             "include/qrib/caller.h platform/clock.h" \
             "examples/lastcallers/lastcallers.cpp platform/files.h" \
             "app/door_main.cpp tests/support/door_reset.h"; do
  set -- $plant
  fresh_copy
  printf '#include "%s"\n' "$2" >>"$work/tree/$1"
  if out=$("$source_dir/scripts/check-layers.sh" "$work/tree" 2>&1); then
    echo "FAIL: $1 including $2 passed the check" >&2
    exit 1
  fi
  case $out in
    *"$1:"*"$2"*) echo "caught: $1 includes $2" ;;
    *) echo "FAIL: the report does not name $1 and $2:" >&2; echo "$out" >&2; exit 1 ;;
  esac
done
