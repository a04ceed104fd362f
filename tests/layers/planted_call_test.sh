#!/bin/sh
# The layer check catches a call that goes up even where no include does: on
# a copy of the build's objects, each object planted below calls a function
# of a layer above its own through a declaration written by hand. Each must
# fail the check, named in its report with the function it calls, and the
# copy as it is must pass.
#
#   tests/layers/planted_call_test.sh SOURCE_DIR BUILD_DIR CXX
set -eu
source_dir=$1
build_dir=$2
cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The objects alone, where the build keeps them.
(cd "$build_dir" && find platform/CMakeFiles driver/CMakeFiles app/CMakeFiles -name '*.o') | while read -r object; do
  mkdir -p "$work/build/$(dirname "$object")"
  cp "$build_dir/$object" "$work/build/$object"
done

"$source_dir/scripts/check-layers.sh" "$source_dir" "$work/build" >/dev/null || {
  echo "FAIL: the unchanged objects do not pass" >&2
  exit 1
}

# The folder of the layer's objects; the declaration and the call the planted
# object makes; the function as the report names it.
plant() {
  folder=$1 declaration=$2 call=$3 callee=$4
  object="$work/build/$folder/planted.cpp.o"
  printf '%s\nvoid plantedCall() { %s; }\n' "$declaration" "$call" >"$work/planted.cpp"
  "$cxx" -std=c++20 -c "$work/planted.cpp" -o "$object"
  if out=$("$source_dir/scripts/check-layers.sh" "$source_dir" "$work/build" 2>&1); then
    echo "FAIL: $folder calling $callee passed the check" >&2
    exit 1
  fi
  rm -f "$object"
  case $out in
    *"$folder/planted.cpp.o:"*"$callee"*) echo "caught: $folder calls $callee" ;;
    *) echo "FAIL: the report does not name $folder and $callee:" >&2; echo "$out" >&2; exit 1 ;;
  esac
}

plant driver/CMakeFiles/door_serial.dir/serial "namespace door { void drawStatusLine(bool clearFirst); }" \
      "door::drawStatusLine(true)" "door::drawStatusLine(bool)"
plant driver/CMakeFiles/door_term.dir/term "namespace door { short minutesRemaining(); }" \
      "door::minutesRemaining()" "door::minutesRemaining()"
plant driver/CMakeFiles/door_setup.dir/setup "namespace door { bool carrierPresent(); }" \
      "door::carrierPresent()" "door::carrierPresent()"
plant driver/CMakeFiles/door_core.dir/core "namespace door { struct SetupState; SetupState& setupState(); }" \
      "door::setupState()" "door::setupState()"
plant driver/CMakeFiles/door_supervise.dir/supervise "namespace qrib { struct Identity { int n; }; } namespace graffiti { qrib::Identity identity(); }" \
      "graffiti::identity()" "graffiti::identity()"
plant driver/CMakeFiles/door_supervise.dir/supervise "namespace qrib { long monotonicTime(); }" \
      "qrib::monotonicTime()" "qrib::monotonicTime()"
plant platform/CMakeFiles/platform_common.dir/common "namespace door { unsigned char getKey(); }" \
      "door::getKey()" "door::getKey()"
