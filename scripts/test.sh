#!/usr/bin/env bash
# Sets up, builds and runs every test, stage by stage, and prints each
# stage's time at the end:
#   windows   the 64-bit and 32-bit Windows builds, their own tests inside
#             Wine, the zips
#   plain     the Linux build's whole suite (the Windows build's tools,
#             console, fault report and windows tested from it)
#   asan      the whole suite under AddressSanitizer and UBSan
#   tsan      the window tests under ThreadSanitizer
#   aarch64   the aarch64 build's tests under qemu: the whole suite with the
#             software extended arithmetic (the Linux build tests it against
#             the x87 operation by operation)
#   web       the web build's tests under node, and the page in Chromium,
#             Firefox and WebKitGTK against the plain build's tool
#   style     clang-format and clang-tidy over the sources
# Everything any stage needs is installed first, in one apt-get install.
# ORBITS_SKIP_WINDOWS=1, ORBITS_SKIP_AARCH64=1 and ORBITS_SKIP_WEB=1 leave
# those stages out.
# Window tests run on a private Xvfb started here, with a window manager as
# a desktop has, never on the desktop's display; ORBITS_TEST_DISPLAY names
# another one on purpose.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(native)
[ -n "${ORBITS_SKIP_WINDOWS:-}" ] || targets+=(windows)
[ -n "${ORBITS_SKIP_AARCH64:-}" ] || targets+=(aarch64)
[ -n "${ORBITS_SKIP_WEB:-}" ] || targets+=(browser)

stage_names=()
stage_seconds=()
running_stage=""  # the stage under way, if the script ends inside it
running_since=0
report_times() {
  [ ${#stage_names[@]} -gt 0 ] || [ -n "$running_stage" ] || return 0
  echo "== stage times"
  for i in "${!stage_names[@]}"; do printf '  %-8s %4d s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"; done
  [ -z "$running_stage" ] || printf '  %-8s %4d s  (failed)\n' "$running_stage" $((SECONDS - running_since))
}
# stage NAME COMMAND...: runs the command as one timed stage.
stage() {
  running_stage=$1
  running_since=$SECONDS
  shift
  echo "== $running_stage"
  "$@"
  stage_names+=("$running_stage")
  stage_seconds+=($((SECONDS - running_since)))
  running_stage=""
}

setup() { scripts/setup.sh "${targets[@]}"; }
stage setup setup

source scripts/xvfb.sh
if [ -n "${ORBITS_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$ORBITS_TEST_DISPLAY
else
  start_private_display --wm
fi
export ORBITS_REQUIRE_DISPLAY=1
# Everything a test needs from outside the project is installed above: a
# missing one (Pillow, strace) fails its test rather than skipping it.
export ORBITS_REQUIRE_TOOLS=1
# Wine's server keeps the display it started with: it is stopped whenever
# the display changes, and at the end.
stop_wine() {
  [ -n "${ORBITS_WINEPREFIX:-}" ] || return 0
  scripts/wine-run.sh --stop-server
}
cleanup() {
  local status=$?
  stop_wine
  stop_private_display
  report_times
  exit $status
}
trap cleanup EXIT

# Every process a stage's tests start carries this mark in its environment:
# once the stage is over (and Wine's server stopped), one that still runs was
# left behind by a test, which fails the stage.
test_run="orbits-test-$$-$RANDOM"
run_tests() { ORBITS_TEST_RUN=$test_run ctest "$@"; }
no_process_left() {
  stop_wine
  local left=() until=$((SECONDS + 5))
  while :; do  # a killed process's own children may take a moment to go
    mapfile -t left < <(grep -lsxz "ORBITS_TEST_RUN=$test_run" /proc/[0-9]*/environ | cut -d/ -f3)
    [ ${#left[@]} -gt 0 ] || return 0
    [ $SECONDS -lt $until ] || break
    sleep 0.2
  done
  echo "== processes that tests left running:"
  ps -o pid=,args= -p "$(IFS=,; echo "${left[*]}")" || true
  kill -KILL "${left[@]}" 2>/dev/null || true
  return 1
}

windows_dirs=()
windows() {
  scripts/build-windows.sh -DORBITS_TESTS=ON
  for cpu in x86_64 i686; do
    local dir silent
    dir=$(scripts/windows-build-dir.sh "$cpu")
    windows_dirs+=("$PWD/$dir")
    # The prefix made and its server up before ctest reads any test's output.
    scripts/wine-run.sh --start-server
    run_tests --test-dir "$dir" --output-on-failure -j2 --output-junit "$PWD/$dir/results.xml" && continue
    # Wine itself fails to start a program about once in a few hundred runs:
    # the test then prints nothing at all. Only such a test runs again, said
    # here; any other failure stands.
    silent=$(scripts/silent-failures.py "$dir/results.xml") || return 1
    [ -n "$silent" ] || return 1
    echo "== Wine started nothing for these (no output at all); they run once more:"
    echo "$silent"
    run_tests --test-dir "$dir" --output-on-failure -R "^($(echo "$silent" | paste -sd'|'))\$"
  done
  no_process_left
}
if [ -z "${ORBITS_SKIP_WINDOWS:-}" ]; then
  # One Wine prefix serves both Windows builds (and the tests of them run
  # from the Linux build): it is made once.
  export ORBITS_WINEPREFIX=$PWD/build-wine
  stage windows windows
fi
windows_builds=$(IFS=';'; echo "${windows_dirs[*]}")

plain() {
  scripts/build.sh build -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=ON "-DORBITS_WINDOWS_BUILDS=$windows_builds"
  [ -z "${ORBITS_WINEPREFIX:-}" ] || scripts/wine-run.sh --start-server
  run_tests --test-dir build --output-on-failure -j2
  no_process_left
}
stage plain plain

asan() {
  scripts/build.sh build-asan -DORBITS_SANITIZE=address,undefined -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=OFF
  ASAN_OPTIONS=detect_leaks=0 run_tests --test-dir build-asan --output-on-failure -j2
  no_process_left
}
stage asan asan

tsan() {
  TARGET=graph_window_test scripts/build.sh build-tsan -DORBITS_SANITIZE=thread -DORBITS_TESTS=ON \
    -DORBITS_BENCHMARKS=OFF
  TARGET=graph_probe scripts/build.sh build-tsan
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run_tests --test-dir build-tsan \
    --output-on-failure -R 'GraphWindow\.'
  no_process_left
}
stage tsan tsan

aarch64() {
  ORBITS_TEST_RUN=$test_run scripts/test-aarch64.sh
  no_process_left
}
[ -n "${ORBITS_SKIP_AARCH64:-}" ] || stage aarch64 aarch64

web() {
  scripts/build-web.sh -DORBITS_TESTS=ON "-DORBITS_NATIVE_TOOL=$PWD/build/orbits"
  npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
  # WebKitGTK's window on a display with no window manager, which would
  # size it to the screen.
  if [ -z "${ORBITS_TEST_DISPLAY:-}" ]; then
    stop_wine
    stop_private_display
    start_private_display
  fi
  run_tests --test-dir build-web --output-on-failure -j2
  no_process_left
}
[ -n "${ORBITS_SKIP_WEB:-}" ] || stage web web

stage style scripts/check-style.sh build
