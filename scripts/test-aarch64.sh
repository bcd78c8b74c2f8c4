#!/usr/bin/env bash
# Builds orbits for 64-bit ARM Linux (software extended arithmetic) and runs
# its tests under qemu: every test that needs no X server.
# scripts/test-aarch64.sh --built runs the tests of the tree as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = --built ] || scripts/build-aarch64.sh -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=OFF
ctest --test-dir build-aarch64 --output-on-failure -j2 -E 'GraphWindow|Program|Package'
