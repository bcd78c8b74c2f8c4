#!/usr/bin/env bash
# Sets up, builds and runs orbit2d-a in its window (PROGRAM=orbit3d-b etc. for
# another). A key pressed in this terminal ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${PROGRAM:-orbit2d-a}
scripts/setup.sh
TARGET=$program scripts/build.sh build >/dev/null
echo "$program: press a key in this terminal to end it"
exec "build/$program"
