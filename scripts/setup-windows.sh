#!/usr/bin/env bash
# Installs what building orbits for 64-bit Windows and running its tests
# under Wine needs, if missing (scripts/setup.sh says what).
set -euo pipefail
exec "$(dirname "$0")"/setup.sh windows
