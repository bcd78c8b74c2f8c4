#!/usr/bin/env bash
# Builds the Windows executables (and, with -DORBITS_TESTS=ON, their tests)
# and a zip for each processor: build-windows/ with
# orbits-VERSION-windows-x86_64.zip (64-bit) and build-windows-i686/ with
# orbits-VERSION-windows-i686.zip (32-bit). ORBITS_WINDOWS_CPUS="x86_64" or
# "i686" builds one of them. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-windows.sh
for cpu in ${ORBITS_WINDOWS_CPUS:-x86_64 i686}; do
  dir=$(scripts/windows-build-dir.sh "$cpu")
  scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$cpu.cmake" -DORBITS_BENCHMARKS=OFF "$@"
  (cd "$dir" && cpack >/dev/null && ls "$PWD"/orbits-*-windows-"$cpu".zip)
done
