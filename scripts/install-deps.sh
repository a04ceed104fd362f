#!/usr/bin/env bash
# Installs on Debian what the project needs and the machine lacks, and says
# what it does. `scripts/install-deps.sh program` installs only what building
# the program needs (scripts/run-local.sh); with no argument, everything the
# tests, the sanitizer and clang builds, fuzzing and packaging need (CI).
# When another apt or dpkg holds the package lock it waits for it, up to
# two minutes, saying so. It changes no setting of the machine's.
set -euo pipefail

program=(build-essential cmake ninja-build pkg-config libncurses-dev)
everything=("${program[@]}" git libgtest-dev libgmock-dev libvterm-dev clang libclang-rt-dev python3 tmux
            man-db debhelper dpkg-dev fakeroot lintian)
lock_wait=120

case "${1:-all}" in
  program) wanted=("${program[@]}") ;;
  all) wanted=("${everything[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [program]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: the ${#wanted[@]} packages needed are installed"
  exit 0
fi
echo "install-deps: missing ${#missing[@]} of ${#wanted[@]} packages: ${missing[*]}"

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: installing needs root: run this as root, or install sudo" >&2
    exit 1
  fi
  sudo=(sudo)
fi

run() {
  echo "+ $*"
  "$@"
}

# apt-get update does not wait for the lists' lock by itself: it is tried
# again every 5 s while another apt holds it, up to the same bound.
waited=0
until output="$(run "${sudo[@]}" apt-get update -qq 2>&1)"; do
  if ! grep -q 'Could not get lock' <<<"$output" || [ $waited -ge $lock_wait ]; then
    echo "$output" >&2
    echo "install-deps: apt-get update failed; if another apt or dpkg is still running" \
         "(ps -C apt,apt-get,dpkg,unattended-upgr), run this again when it has finished" >&2
    exit 1
  fi
  [ $waited -eq 0 ] && echo "install-deps: another apt holds the package lists; waiting up to ${lock_wait} s"
  sleep 5
  waited=$((waited + 5))
done
[ -z "$output" ] || echo "$output"

echo "install-deps: if another apt or dpkg is installing, apt-get waits up to ${lock_wait} s for it"
echo "install-deps: at the end man-db may update its index of manual pages (up to a minute on a fresh machine)"
# A page of a new package makes man-db update its index when the install
# ends (the "Processing triggers for man-db" line), which can take a minute
# on a fresh machine.
if ! run "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
       -o DPkg::Lock::Timeout=$lock_wait "${missing[@]}"; then
  echo "install-deps: apt-get install failed; if it could not get the lock, another apt or dpkg is" \
       "still running (ps -C apt,apt-get,dpkg,unattended-upgr): run this again when it has finished" >&2
  exit 1
fi
echo "install-deps: installed ${missing[*]}"
