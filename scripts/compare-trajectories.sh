#!/usr/bin/env bash
# Builds orbits with both arithmetic backends and compares the trajectories of
# all eight programs, every state of STEPS steps (default 10^6), as
# `orbits trace` prints them: scripts/compare-trajectories.sh [STEPS]
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${1:-1000000}
TARGET=orbits scripts/build.sh build -DORBITS_ARITHMETIC=x87 >/dev/null
TARGET=orbits scripts/build.sh build-soft -DORBITS_ARITHMETIC=soft >/dev/null
status=0
for program in $(build/orbits list | cut -d' ' -f1); do
  x87=$(build/orbits trace "$program" --steps "$steps" | sha256sum | cut -c1-16)
  soft=$(build-soft/orbits trace "$program" --steps "$steps" | sha256sum | cut -c1-16)
  if [ "$x87" = "$soft" ]; then echo "$program: $steps steps identical ($x87)"
  else echo "$program: DIFFERENT (x87 $x87, soft $soft)"; status=1; fi
done
exit $status
