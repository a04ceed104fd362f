#!/usr/bin/env bash
# Installs what building and testing the door needs on Debian, when missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev
          libvterm-dev clang libclang-rt-dev python3 tmux)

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
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
