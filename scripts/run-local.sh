#!/usr/bin/env bash
# Installs what is missing, builds the door and starts a local visit in a
# copy of the sample node directory examples/ (build/visit/), so trying the
# door never changes the tracked sample board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
mkdir -p build/visit
cp -n examples/* build/visit/ 2>/dev/null || true
cd build/visit
exec ../app/qrib door.cfg /L
