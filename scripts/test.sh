#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the whole suite
# under AddressSanitizer and UBSan, then the window tests under
# ThreadSanitizer, then the window and end-to-end tests once more under a
# window manager, then the whole suite with the software extended arithmetic,
# then the aarch64 build's tests under qemu (scripts/test-aarch64.sh, which
# adds Debian's arm64 architecture and the cross toolchain; ORBITS_SKIP_AARCH64=1
# leaves that part out). The Windows build comes first (scripts/build-windows.sh
# installs mingw-w64 and Wine): its own tests run inside Wine, and the plain
# build tests its executables from outside, the window ones under the window
# manager; ORBITS_SKIP_WINDOWS=1 leaves that part out. Window tests run on a
# private Xvfb started here, never on the desktop's display; ORBITS_TEST_DISPLAY
# names another one on purpose.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/xvfb.sh

if [ -n "${ORBITS_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$ORBITS_TEST_DISPLAY
else
  start_private_display
fi
export ORBITS_REQUIRE_DISPLAY=1
window_tests='GraphWindow|Program'

# Wine's server keeps the display it started with: it is stopped whenever
# the display changes, and at the end.
stop_wine() {
  [ -d build-windows/wine ] || return 0
  WINEPREFIX=$PWD/build-windows/wine /usr/lib/wine/wineserver -k 2>/dev/null || true
}
cleanup() { stop_wine; stop_private_display; }
trap cleanup EXIT

windows_build=-DORBITS_WINDOWS_BUILD=
if [ -z "${ORBITS_SKIP_WINDOWS:-}" ]; then
  echo "== Windows: the executables, their tests under Wine, the zip"
  scripts/build-windows.sh -DORBITS_TESTS=ON
  ctest --test-dir build-windows --output-on-failure -j2
  windows_build=-DORBITS_WINDOWS_BUILD=$PWD/build-windows
fi

echo "== build and test"
scripts/build.sh build -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=ON "$windows_build"
ctest --test-dir build --output-on-failure -j2 -E 'Windows'

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DORBITS_SANITIZE=address,undefined -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j2

echo "== ThreadSanitizer: drawing against the window thread"
TARGET=graph_window_test scripts/build.sh build-tsan -DORBITS_SANITIZE=thread -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=OFF
TARGET=graph_probe scripts/build.sh build-tsan
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -R 'GraphWindow\.'

if [ -z "${ORBITS_TEST_DISPLAY:-}" ]; then
  echo "== window and end-to-end tests under a window manager, the Windows build's among them"
  stop_wine
  stop_private_display
  start_private_display --wm
  trap cleanup EXIT
  ctest --test-dir build --output-on-failure -R "$window_tests|Windows"
  stop_wine
elif [ -z "${ORBITS_SKIP_WINDOWS:-}" ]; then
  ctest --test-dir build --output-on-failure -R 'Windows'
  stop_wine
fi

echo "== software extended arithmetic"
scripts/build.sh build-soft -DORBITS_ARITHMETIC=soft -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=OFF
ctest --test-dir build-soft --output-on-failure -j2 -E 'Package'

if [ -z "${ORBITS_SKIP_AARCH64:-}" ]; then
  echo "== aarch64 under qemu"
  scripts/test-aarch64.sh
fi
