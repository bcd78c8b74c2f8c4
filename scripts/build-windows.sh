#!/usr/bin/env bash
# Builds the Windows executables (and, with ORBITS_TESTS=ON, their tests)
# into build-windows, and the zip: build-windows/orbits-VERSION-windows-x86_64.zip.
# Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-windows.sh
scripts/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DORBITS_BENCHMARKS=OFF "$@"
(cd build-windows && cpack >/dev/null && ls orbits-*-windows-*.zip)
