#!/usr/bin/env bash
# Installs what is missing, builds the door and starts a local visit in the
# sample node directory examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
cd examples
exec ../build/app/qrib door.cfg /L
