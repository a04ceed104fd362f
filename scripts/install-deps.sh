#!/usr/bin/env bash
# Installs what building and testing the door needs on Debian, when missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev
          libvterm-dev clang libclang-rt-dev python3 tmux man-db)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
# man-db rebuilds its whole index after every install that brings a manual
# page, which on a fresh machine can take minutes; `man -l` needs no index.
echo "man-db man-db/auto-update boolean false" | $sudo debconf-set-selections
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
