#!/usr/bin/env bash
# Installs what building orbits for 64-bit ARM Linux and running its tests
# under qemu needs, if missing (scripts/setup.sh says what; the arm64
# libraries bring their amd64 twins to the same version).
set -euo pipefail
exec "$(dirname "$0")"/setup.sh aarch64
