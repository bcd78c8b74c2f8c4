#!/usr/bin/env bash
# Builds orbits with both arithmetic backends and compares the trajectories of
# all eight programs, every state of STEPS steps (default 10^6), as
# `orbits trace` prints them: scripts/compare-trajectories.sh [STEPS]
# With ORBITS_WITH_WINDOWS=1 the Windows builds' tools (64-bit and 32-bit)
# join, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${1:-1000000}
TARGET=orbits scripts/build.sh build -DORBITS_ARITHMETIC=x87 >/dev/null
TARGET=orbits scripts/build.sh build-soft -DORBITS_ARITHMETIC=soft >/dev/null
tools=("x87:build/orbits" "soft:build-soft/orbits")
if [ -n "${ORBITS_WITH_WINDOWS:-}" ]; then
  scripts/build-windows.sh >/dev/null
  tools+=("windows-x86_64:scripts/wine-run.sh build-windows/orbits.exe")
  tools+=("windows-i686:scripts/wine-run.sh build-windows-i686/orbits.exe")
fi
status=0
for program in $(build/orbits list | cut -d' ' -f1); do
  line="" first=""
  for tool in "${tools[@]}"; do
    hash=$(${tool#*:} trace "$program" --steps "$steps" | sha256sum | cut -c1-16)
    line+=" ${tool%%:*} $hash"
    [ -n "$first" ] || first=$hash
    [ "$hash" = "$first" ] || status=1
  done
  echo "$program:$line"
done
[ $status -eq 0 ] && echo "all identical for $steps steps" || echo "DIFFERENT"
exit $status
