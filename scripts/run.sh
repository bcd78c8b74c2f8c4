#!/usr/bin/env bash
# Sets up, builds and runs orbit2d-a in its window (PROGRAM=orbit3d-b etc. for
# another). A key pressed in this terminal ends it. Without a desktop to show
# the window on it says so at once, and what to run instead.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${PROGRAM:-orbit2d-a}
if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<TEXT
run.sh: there is no display here to open $program's window on (DISPLAY is not set).
  In a browser instead:      scripts/web.sh, then open the address it prints
  As a picture or a GIF:     build/orbits render $program --passes 3000 --output $program.png
                             build/orbits record $program --passes 3000 --output $program.gif
  (build/orbits comes with:  scripts/build.sh build)
TEXT
  exit 1
fi
scripts/setup.sh
TARGET=$program scripts/build.sh build >/dev/null
echo "$program: press a key in this terminal to end it"
exec "build/$program"
