#!/usr/bin/env bash
# Installs what the tests need when it is missing, then builds and runs every
# test. With a preset name (asan, clang) runs the same suite in that build
# instead of the default one.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/install-deps.sh
scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
