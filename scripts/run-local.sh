#!/usr/bin/env bash
# The first screen: installs what building the program needs (when missing),
# builds the program alone (in build-run/, without the tests and benchmarks)
# and starts a local visit in a copy of the sample node directory examples/
# (build-run/visit/), so trying the door never changes the tracked sample
# board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh program
if [ ! -f build-run/build.ninja ]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRIB_TESTS=OFF >/dev/null
fi
cmake --build build-run --target qrib
mkdir -p build-run/visit
find examples -maxdepth 1 -type f ! -name README.md -exec cp -n {} build-run/visit/ \;
cd build-run/visit
exec ../app/qrib door.cfg /L
