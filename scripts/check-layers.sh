#!/bin/sh
# The driver's layers and what each may include. A layer sees the layers
# below it and the platform headers, never one above it: the app sits on
# supervise, supervise on term, term on serial, serial on setup, setup on
# core (the supervision registered with the driver and the clock's seconds
# every layer shares), core on the platform's headers. What a lower layer
# needs of supervision it reaches through the supervision registered in
# driver/core, never by including supervise/.
#
# The public headers, include/qrib, are what a door sees: the door kit, of
# the app's rank, which driver/kit implements on top of every layer. A
# public header includes only public headers. The board (app/) and the
# example doors (examples/) reach the driver and the platform through the
# public headers alone: no driver/ or platform/ header, nor any other of the
# tree's but the board's own.
#
# What the includes do not show, the objects do: a call declared by hand
# (a forward declaration) builds without any include. So where the tree is
# built, each layer's objects are read too: a symbol a layer's objects use
# and neither it nor a layer below defines, but a layer above does, is a call
# that goes up.
#
#   scripts/check-layers.sh [source-dir [build-dir]]
#
# The build directory is source-dir/build unless named; without its objects
# only the includes are checked. Prints every include and every call that
# goes the wrong way and exits 1 if there is one.
set -eu
root=${1:-$(dirname "$0")/..}
build=${2:-$root/build}
[ -d "$build" ] && build=$(cd "$build" && pwd)
cd "$root"

# The rank of a layer: a file may include a header of its own rank or lower.
rank() {
  case $1 in
    platform) echo 0 ;;
    core) echo 1 ;;
    setup) echo 2 ;;
    serial) echo 3 ;;
    term) echo 4 ;;
    supervise) echo 5 ;;
    kit | app) echo 6 ;;
    # A driver folder the order does not name is above everything, so
    # that a new one is placed in the order before anyone includes it.
    *) echo 99 ;;
  esac
}

# The layer a quoted include names, or nothing for a header outside them.
target_layer() {
  case $1 in
    driver/core/*) echo core ;;
    driver/setup/*) echo setup ;;
    driver/serial/*) echo serial ;;
    driver/term/*) echo term ;;
    driver/supervise/*) echo supervise ;;
    platform/*) echo platform ;;
    driver/kit/*) echo kit ;;
    qrib/*) echo app ;;
    app/*) echo app ;;
    driver/*) echo unknown ;;
    *) echo "" ;;
  esac
}

bad=0
for dir in platform driver/core driver/setup driver/serial driver/term driver/supervise driver/kit app; do
  from=${dir#driver/}
  from_rank=$(rank "$from")
  [ -d "$dir" ] || continue
  for file in $(find "$dir" -name '*.h' -o -name '*.cpp' | sort); do
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" | while IFS= read -r line; do
      header=$(printf '%s\n' "$line" | sed 's/^[^"<]*["<]\([^">]*\)[">].*/\1/')
      to=$(target_layer "$header")
      [ -n "$to" ] || continue
      to_rank=$(rank "$to")
      if [ "$to_rank" -gt "$from_rank" ]; then
        echo "$file:${line%%:*}: $from includes $header ($to is above it)"
      fi
    done
  done
done > layer-check.out.$$ || true

# The board and the example doors use the driver only through the public
# headers, and a public header includes nothing but public headers: from
# them a quoted include names qrib/ (or, in app/, the board's own app/), and
# no include names driver/ or platform/ (by any name).
for dir in app examples include/qrib; do
  [ -d "$dir" ] || continue
  case $dir in
    app) own='app/' ;;
    *) own='qrib/' ;;
  esac
  for file in $(find "$dir" -name '*.h' -o -name '*.cpp' | sort); do
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" | while IFS= read -r line; do
      header=$(printf '%s\n' "$line" | sed 's/^[^"<]*["<]\([^">]*\)[">].*/\1/')
      case $line in
        *'"'*) quoted=yes ;;
        *) quoted=no ;;
      esac
      case $header in
        driver/* | platform/* | qrib/driver/* | qrib/platform/*) ;;
        qrib/* | "$own"*) continue ;;
        *) [ "$quoted" = yes ] || continue ;;
      esac
      echo "$file:${line%%:*}: includes $header (a door and the public headers use only qrib/*.h)"
    done
  done
done >> layer-check.out.$$ || true
if [ -s layer-check.out.$$ ]; then
  cat layer-check.out.$$
  bad=1
fi
rm -f layer-check.out.$$

# The objects of a layer in the build (CMake keeps each target's objects in
# a folder of its own).
layer_objects() {
  case $1 in
    platform) dirs="$build/platform/CMakeFiles" ;;
    app) dirs="$build/app/CMakeFiles" ;;
    *) dirs="$build/driver/CMakeFiles/door_$1.dir" ;;
  esac
  for dir in $dirs; do
    [ -d "$dir" ] && find "$dir" -name '*.o'
  done | sort
}

symbols=no
if [ -d "$build/driver/CMakeFiles" ] && command -v nm >/dev/null 2>&1; then
  symbols=yes
  # One line per symbol an object defines or uses: rank, use (def or ref),
  # the object, the symbol.
  for layer in platform core setup serial term supervise kit app; do
    layer_rank=$(rank "$layer")
    for object in $(layer_objects "$layer"); do
      nm -P -g "$object" | awk -v rank="$layer_rank" -v object="${object#"$build"/}" '
        $2 == "U" || $2 == "w" || $2 == "v" { print rank, "ref", object, $1; next }
        { print rank, "def", object, $1 }'
    done
  done > layer-symbols.$$
  # A use is fine when its layer or one below defines the symbol (or no
  # layer does: the system's libraries); it goes up when only a layer above
  # does.
  awk '
    function layerName(r) {
      return r == 0 ? "platform" : r == 1 ? "core" : r == 2 ? "setup" : r == 3 ? "serial" : r == 4 ? "term" : r == 5 ? "supervise" : "kit or app"
    }
    $2 == "def" { if (!($4 in lowest) || $1 < lowest[$4]) lowest[$4] = $1; next }
    { refs[++n] = $0 }
    END {
      for (i = 1; i <= n; i++) {
        split(refs[i], f, " ")
        if ((f[4] in lowest) && lowest[f[4]] > f[1])
          print f[3] ": " layerName(f[1]) " calls " f[4] " (defined in " layerName(lowest[f[4]]) ", above it)"
      }
    }' layer-symbols.$$ > layer-calls.out.$$
  rm -f layer-symbols.$$
  if [ -s layer-calls.out.$$ ]; then
    if command -v c++filt >/dev/null 2>&1; then c++filt < layer-calls.out.$$; else cat layer-calls.out.$$; fi
    bad=1
  fi
  rm -f layer-calls.out.$$
fi

if [ "$bad" -ne 0 ]; then
  echo "check-layers: includes or calls against the layer order (platform < core < setup < serial < term < supervise < kit, app)" >&2
  exit 1
fi
if [ "$symbols" = yes ]; then
  echo "check-layers: every include and every call goes down the layers"
else
  echo "check-layers: every include goes down the layers (no build to read the calls from)"
fi
