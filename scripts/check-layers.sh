#!/bin/sh
# The driver's layers and what each may include. A layer sees the layers
# below it and the platform headers, never one above it: the app sits on
# supervise, supervise on term, term on serial, serial on setup, setup on
# core (the hooks and the clock's seconds every layer shares), core on the
# platform's headers. What a lower layer needs of supervision it reaches
# through the hooks in driver/core, never by including supervise/.
#
# The public headers, include/qrib, are what a door sees: the door kit, of
# the app's rank, which driver/kit implements on top of every layer. A
# public header includes only public headers. The board (app/) and the
# example doors (examples/) reach the driver and the platform through the
# public headers alone: no driver/ or platform/ header, nor any other of the
# tree's but the board's own.
#
#   scripts/check-layers.sh [source-dir]
#
# Prints every include that goes the wrong way and exits 1 if there is one.
set -eu
root=${1:-$(dirname "$0")/..}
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
if [ "$bad" -ne 0 ]; then
  echo "check-layers: includes against the layer order (platform < core < setup < serial < term < supervise < kit, app)" >&2
  exit 1
fi
echo "check-layers: every include goes down the layers"
