#!/usr/bin/env bash
# The Debian packages as a distribution builds them, and then used as a user
# and a door's developer would, as CI runs it:
#   - the tree (what git tracks, and new files it does not ignore) copied to
#     build-deb/src/qrib-VERSION and built there with
#     `dpkg-buildpackage -us -uc -b` (debian/: the distribution's build
#     flags, hardening, the shared C++ runtime), giving qrib_VERSION_ARCH.deb
#     and libqrib-dev_VERSION_ARCH.deb in build-deb/src/;
#   - lintian on them, failing on any error or warning;
#   - both unpacked into a scratch root (build-deb/root, dpkg -x: root or
#     not), where `qrib --help` runs and `man -l` renders the installed page
#     without a groff warning, and tests/package and the example doors of
#     examples/ (lastcallers, oneliners) are built against the unpacked
#     libqrib-dev through find_package(qrib) and through pkg-config, then run
#     (each door's --help and --version in its own name, then a visit with a
#     DOOR.SYS and a FIFO as the caller's line on standard input; the
#     end-to-end tests LastCallers.* and ExampleDoors.* run those binaries,
#     build-deb/DOOR/DOOR);
#   - with --install (CI, as root): both installed with dpkg -i, the same
#     checks against the system's /usr (`man qrib`, find_package and
#     pkg-config with no hint), then purged, and every file they had
#     installed checked gone.
# Usage: scripts/package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
out="$top/build-deb"

install_too=no
case "${1:-}" in
  --install) install_too=yes ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac

fail() { echo "package.sh: $*" >&2; exit 1; }

# The package's version is the project's.
version="$(sed -n 's/^project(qrib VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
changelog_version="$(dpkg-parsechangelog -S Version)"
[ "$version" = "$changelog_version" ] ||
  fail "debian/changelog says $changelog_version, CMakeLists.txt says $version"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"

echo "== Building the packages of qrib $version ($arch) in build-deb/src"
rm -rf "$out"
src="$out/src/qrib-$version"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$src"
start=$SECONDS
(cd "$src" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2; fail "dpkg-buildpackage failed (build-deb/build.log)"
}
echo "built in $((SECONDS - start)) s; compiler warnings: $(grep -c 'warning:' "$out/build.log" || true)"
changes="$out/src/qrib_${version}_${arch}.changes"
program_deb="$out/src/qrib_${version}_${arch}.deb"
dev_deb="$out/src/libqrib-dev_${version}_${arch}.deb"
for deb in "$program_deb" "$dev_deb"; do
  [ -f "$deb" ] || fail "no $deb"
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

echo "== lintian"
# Info and pedantic tags are shown too (the packaging notes of doc/development.md explain
# any that stays).
status=0
lintian --fail-on error,warning --display-info --pedantic "$changes" >"$out/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$out/lintian.log" || true
[ $status -eq 0 ] || fail "lintian found an error or a warning"
echo "lintian: no error, no warning"

# What each package must hold.
expect() {
  local deb="$1"; shift
  local contents
  contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
  for file in "$@"; do
    grep -qx "$file" <<<"$contents" || fail "$(basename "$deb") lacks $file"
  done
}
expect "$program_deb" ./usr/bin/qrib ./usr/share/man/man1/qrib.1.gz ./usr/share/doc/qrib/copyright \
  ./usr/share/doc/qrib/examples/door.cfg ./usr/share/doc/qrib/examples/Qrib.dat
expect "$dev_deb" ./usr/include/qrib/qrib.h ./usr/include/qrib/visit.h ./usr/lib/$multiarch/libqrib-door.a \
  ./usr/lib/$multiarch/libqrib-platform-linux.a ./usr/lib/$multiarch/libqrib-platform-common.a \
  ./usr/lib/$multiarch/cmake/qrib/qribConfig.cmake ./usr/lib/$multiarch/pkgconfig/qrib.pc \
  ./usr/share/doc/libqrib-dev/copyright

# The program answers and its page renders, groff having nothing to say.
check_program() {
  local qrib="$1" page="$2" warnings
  "$qrib" --version
  "$qrib" --help | grep -q -- '--check' || fail "$qrib --help does not list --check"
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page: $warnings"
  MANWIDTH=80 man -l "$page" | grep -q 'qrib door.cfg' || fail "$page does not render"
  echo "$qrib --help, man -l $page: $(MANWIDTH=80 man -l "$page" | wc -l) lines"
}

# A node directory for an example door: door.cfg, a DOOR.SYS for one
# caller, and a FIFO for the caller's line, which the door opens for reading
# and writing, so the line stays up (an end of input is the caller hanging up).
make_node() {
  local node="$1"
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
  mkfifo "$node/line"
}

# An example door answers in its own name, and a visit it ends by
# returning from main ends properly: exit code 0, the log's ending line, no
# watch socket left.
check_door() {
  local program="$1" name="$2" node="$3"
  "$program" --version | grep -qx "$name [0-9.]*" || fail "$program --version: not in its own name"
  "$program" --help | grep -q "^Usage: $name " || fail "$program --help: not in its own name"
  grep -q "visit ended: visit completed, exit code 0" "$node/$name.log" ||
    fail "$program: no ending line in $node/$name.log"
  ! ls "$node"/*.sock >/dev/null 2>&1 || fail "$program: a watch socket is left in $node"
}

# The last-callers door run once: the list it shows holds the caller, and
# LASTCALL.TXT has the line.
run_lastcallers() {
  local program="$1" node="$2"
  make_node "$node"
  (cd "$node" && "$program" door.cfg <>line >caller.out 2>caller.err) || {
    cat "$node/caller.err" >&2; fail "$program failed"
  }
  grep -q 'The last callers' "$node/caller.out" && grep -q 'Pat Packager' "$node/caller.out" &&
    grep -q '^Pat Packager  ' "$node/LASTCALL.TXT" || {
    cat -v "$node/caller.out" >&2; fail "$program: the caller is not in its list"
  }
  check_door "$program" lastcallers "$node"
  echo "$program: the caller noted and the list shown"
}

# The one-liners door run once: the caller adds a line, which is then on the
# wall, under the caller's name.
run_oneliners() {
  local program="$1" node="$2"
  make_node "$node"
  (cd "$node" && "$program" door.cfg <>line >caller.out 2>caller.err) &
  local door=$!
  printf 'yFrom the package\r' >"$node/line"
  wait $door || { cat "$node/caller.err" >&2; fail "$program failed"; }
  grep -q 'One-liners' "$node/caller.out" && grep -qx 'From the package  -- Pat Packager.' "$node/ONELINER.TXT" || {
    cat -v "$node/caller.out" >&2; fail "$program: the line is not on the wall"
  }
  check_door "$program" oneliners "$node"
  echo "$program: a line added to the wall"
}

# The consumer and the example doors built against a libqrib-dev under $1 (a prefix), both ways:
# find_package(qrib) and pkg-config. With "system", no hint at all: what the
# compiler and the tools find by themselves.
build_doors() {
  local usr="$1" dir="$2" cmake_hint=() pc_path=()
  if [ "$usr" != system ]; then
    # Its exact directory, so that a system-wide install cannot stand in.
    cmake_hint=(-Dqrib_DIR="$usr/lib/$multiarch/cmake/qrib")
    pc_path=(env PKG_CONFIG_PATH="$usr/lib/$multiarch/pkgconfig")
  fi
  local flags
  flags="$("${pc_path[@]}" pkg-config --cflags --libs qrib)" || fail "pkg-config does not find qrib"
  if [ "$usr" != system ]; then
    grep -q -- "-L$usr/lib/$multiarch/pkgconfig/../../.." <<<"$flags" ||
      fail "qrib.pc does not point into $usr: $flags"
  fi
  local -a flag_words
  read -r -a flag_words <<<"$flags"
  for door in consumer lastcallers oneliners; do
    local source_dir=tests/package
    [ $door != consumer ] && source_dir=examples/$door
    cmake -S "$source_dir" -B "$dir/$door" -G Ninja "${cmake_hint[@]}" >/dev/null
    cmake --build "$dir/$door" >/dev/null
    if [ "$usr" != system ]; then
      grep -q "$usr/lib/$multiarch/libqrib-door.a" "$dir/$door/build.ninja" ||
        fail "$door is not linked with $usr's libqrib-door.a"
    fi
    c++ -std=c++20 -o "$dir/$door-pkg-config" "$source_dir/$door.cpp" "${flag_words[@]}"
  done
  "$dir/consumer/consumer"
  "$dir/consumer-pkg-config"
  run_lastcallers "$dir/lastcallers/lastcallers" "$dir/node-cmake"
  run_lastcallers "$dir/lastcallers-pkg-config" "$dir/node-pkg-config"
  run_oneliners "$dir/oneliners/oneliners" "$dir/oneliners-node-cmake"
  run_oneliners "$dir/oneliners-pkg-config" "$dir/oneliners-node-pkg-config"
  echo "tests/package and the example doors built with find_package(qrib) and pkg-config"
}

echo "== Unpacked into build-deb/root"
root="$out/root"
dpkg -x "$program_deb" "$root"
dpkg -x "$dev_deb" "$root"
check_program "$root/usr/bin/qrib" "$root/usr/share/man/man1/qrib.1.gz"
build_doors "$root/usr" "$out"

if [ $install_too = no ]; then
  exit 0
fi

echo "== Installed with dpkg -i, then purged"
if [ "$(id -u)" -ne 0 ]; then fail "--install needs root"; fi
for package in qrib libqrib-dev; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    fail "$package is installed already; --install would remove it"
  fi
done
dpkg -i "$program_deb" "$dev_deb" >/dev/null
listed="$out/installed-files"
dpkg -L qrib libqrib-dev | sort -u >"$listed"
[ "$(command -v qrib)" = /usr/bin/qrib ] || fail "qrib is not /usr/bin/qrib"
page="$(man -w qrib 2>/dev/null || true)"
# A Docker image may keep dpkg from installing manual pages
# (/etc/dpkg/dpkg.cfg.d/); the page in the package was checked above.
if [ -n "$page" ]; then check_program qrib "$page"; else
  echo "man qrib: this system does not install manual pages; checked in build-deb/root only"
  qrib --help >/dev/null
fi
build_doors system "$out/system"
dpkg --purge libqrib-dev qrib >/dev/null
left=()
while read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then left+=("$path"); fi
done <"$listed"
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
for dir in /usr/include/qrib /usr/lib/$multiarch/cmake/qrib /usr/share/doc/qrib /usr/share/doc/libqrib-dev; do
  [ ! -e "$dir" ] || fail "left after the purge: $dir"
done
echo "purged: nothing of qrib or libqrib-dev is left"
