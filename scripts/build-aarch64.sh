#!/usr/bin/env bash
# Builds orbits for 64-bit ARM Linux (software extended arithmetic) in
# build-aarch64/: scripts/build-aarch64.sh [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-aarch64.sh
scripts/build.sh build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake "$@"
