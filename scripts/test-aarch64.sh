#!/usr/bin/env bash
# Builds orbits for 64-bit ARM Linux (software extended arithmetic) and runs
# its tests under qemu: every test that needs no X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-aarch64.sh
scripts/build.sh build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DORBITS_TESTS=ON \
  -DORBITS_BENCHMARKS=OFF
ctest --test-dir build-aarch64 --output-on-failure -j2 -E 'GraphWindow|Program|Package'
