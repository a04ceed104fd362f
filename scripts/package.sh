#!/usr/bin/env bash
# The packager's way, as CI runs it: a plain Release build with the
# distribution's compiler and no presets (so a warning shows but stops
# nothing), `cmake --install` into a staging directory, a program outside the
# tree built against the staged driver library through find_package(qrib) and
# through pkg-config, the staged manual page rendered, and the .deb built and
# listed. Leaves everything in build-release/ (the package is
# build-release/qrib_VERSION_ARCH.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
build="$top/build-release"
stage="$build/stage"
prefix="$stage/usr"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRIB_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build"

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null
"$prefix/bin/qrib" --version
"$prefix/bin/qrib" --help >/dev/null

# The manual page renders, and groff has nothing to say about it.
page="$prefix/share/man/man1/qrib.1"
warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
if [ -n "$warnings" ]; then
  echo "$page: $warnings" >&2
  exit 1
fi
echo "man -l $page: $(MANWIDTH=80 man -l "$page" | wc -l) lines"

# A program of its own against the staged library, found by its exact
# directory so a system-wide installation cannot stand in for it.
config="$(find "$prefix" -name qribConfig.cmake)"
consumer="$build/consumer"
rm -rf "$consumer"
cmake -S tests/package -B "$consumer" -G Ninja -Dqrib_DIR="$(dirname "$config")" >/dev/null
cmake --build "$consumer" >/dev/null
"$consumer/consumer"
pcdir="$(dirname "$(find "$prefix" -name qrib.pc)")"
# The file names /usr; the sysroot puts the staging directory before its paths.
read -r -a flags <<<"$(PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs qrib)"
c++ -std=c++20 -o "$consumer/consumer-pkg-config" tests/package/consumer.cpp "${flags[@]}"
"$consumer/consumer-pkg-config"

# The second door, examples/lastcallers, built the same way from the staged
# install, then run once with a DOOR.SYS and a FIFO as the caller's line: the
# list it shows must hold the caller, and LASTCALL.TXT must have the line.
lastcallers="$build/lastcallers"
rm -rf "$lastcallers"
cmake -S examples/lastcallers -B "$lastcallers" -G Ninja -Dqrib_DIR="$(dirname "$config")" >/dev/null
cmake --build "$lastcallers" >/dev/null
node="$lastcallers/node"
mkdir -p "$node"
printf 'GAP\r\n%s\r\n\r\n\r\n0\r\n' "$node" >"$node/door.cfg"
for line in $(seq 1 38); do
  case $line in
    1) printf 'COM1:\r\n' ;;
    2) printf '2400\r\n' ;;
    10) printf 'Pat Packager\r\n' ;;
    19) printf '30\r\n' ;;
    20) printf 'GR\r\n' ;;
    *) printf '0\r\n' ;;
  esac
done >"$node/DOOR.SYS"
# The caller's side of the line: a FIFO the door opens for reading and
# writing, so the line stays up (an end of input is the caller hanging up).
mkfifo "$node/line"
(cd "$node" && "$lastcallers/lastcallers" door.cfg <>line >caller.out 2>caller.err) || {
  echo "lastcallers failed:" >&2; cat "$node/caller.err" >&2; exit 1
}
grep -q 'The last callers' "$node/caller.out" && grep -q 'Pat Packager' "$node/caller.out" &&
  grep -q '^Pat Packager  ' "$node/LASTCALL.TXT" || {
  echo "lastcallers: the caller is not in its list" >&2; cat -v "$node/caller.out" >&2; exit 1
}
echo "lastcallers: $(wc -l <"$node/LASTCALL.TXT") caller(s) noted, the list shown"

(cd "$build" && rm -f qrib_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/qrib_*.deb)"
dpkg-deb --info "$deb"
contents="$(dpkg-deb --contents "$deb")"
echo "$contents"
for file in ./usr/bin/qrib ./usr/share/man/man1/qrib.1 ./usr/share/doc/qrib/examples/door.cfg; do
  grep -q " $file\$" <<<"$contents" || { echo "$deb lacks $file" >&2; exit 1; }
done
