#!/usr/bin/env bash
# Sets up, builds and runs every test, stage by stage, and prints each
# stage's times at the end:
#   windows   the 64-bit and 32-bit Windows builds, their own tests inside
#             Wine, the zips
#   plain     the Linux build's whole suite (the Windows build's tools,
#             console, fault report and windows tested from it)
#   web       the web build's tests under node, and the page in Chromium,
#             Firefox and WebKitGTK against the plain build's tool
#   asan      the whole suite under AddressSanitizer and UBSan
#   aarch64   the aarch64 build's tests under qemu: the whole suite with the
#             software extended arithmetic (the Linux build tests it against
#             the x87 operation by operation)
#   tsan      the window tests under ThreadSanitizer
#   style     clang-format and clang-tidy over the sources
# Everything any stage needs is installed first, in one apt-get install.
# ORBITS_SKIP_WINDOWS=1, ORBITS_SKIP_AARCH64=1 and ORBITS_SKIP_WEB=1 leave
# those stages out.
#
# Two lanes run side by side, so that the processor is busy while tests
# wait (on Wine, a browser, a window): the build lane builds each stage's
# tree (and runs the style check beside them once the plain tree is built),
# and the test lane runs each stage's tests as soon as its tree is built. A
# stage's build output is shown when its tests start; a failed build ends the
# run there. The times at the end give each build's wall and processor
# seconds and each stage's tests' wall seconds.
#
# Window tests run on a private Xvfb started here, with a window manager as
# a desktop has, never on the desktop's display; ORBITS_TEST_DISPLAY names
# another one on purpose. The page's tests have a second private Xvfb with
# no window manager (which would size WebKitGTK's window to the screen).
set -euo pipefail
cd "$(dirname "$0")/.."
# In the order the trees are built: the plain build tests the Windows builds
# (it reads their configuration), the web build needs the plain build's tool,
# and the page's tests, which wait longest on their engines, run early,
# beside the builds; the last build is the one with the shortest tests.
stages=(windows plain web asan aarch64 tsan)
targets=(native)
[ -n "${ORBITS_SKIP_WINDOWS:-}" ] || targets+=(windows)
[ -n "${ORBITS_SKIP_AARCH64:-}" ] || targets+=(aarch64)
[ -n "${ORBITS_SKIP_WEB:-}" ] || targets+=(browser)
skipped() {
  case "$1" in
    windows) [ -n "${ORBITS_SKIP_WINDOWS:-}" ] ;;
    aarch64) [ -n "${ORBITS_SKIP_AARCH64:-}" ] ;;
    web) [ -n "${ORBITS_SKIP_WEB:-}" ] ;;
    *) false ;;
  esac
}

# Every process a stage's tests start carries this mark in its environment:
# once the stage is over (and Wine's server stopped), one that still runs was
# left behind by a test, which fails the stage. The build lane's processes
# carry a mark of their own.
test_run="orbits-test-$$-$RANDOM"
build_run="$test_run-build"
marked() { grep -lsxz "$1" /proc/[0-9]*/environ | cut -d/ -f3; }

# Wine's server keeps the display it started with, and one prefix serves
# both Windows builds (and the tests of them run from the Linux build).
[ -n "${ORBITS_SKIP_WINDOWS:-}" ] || export ORBITS_WINEPREFIX=$PWD/build-wine
stop_wine() {
  [ -n "${ORBITS_WINEPREFIX:-}" ] || return 0
  scripts/wine-run.sh --stop-server
}

# Each build's output and the mark of its end ("STATUS SECONDS CPU") live
# here.
lane=$(mktemp -d "${TMPDIR:-/tmp}/orbits-test.XXXXXX")
started=$SECONDS
declare -A test_seconds=()
# children_cpu VAR: the processor time (user and system, whole seconds) of
# the children this shell has waited for so far, into VAR: what a stage cost
# beside how long it took. (Not in a subshell: its count starts at zero.)
children_cpu() {
  local file=$lane/times.$BASHPID
  times >"$file"
  printf -v "$1" '%s' "$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] }
                                        print int(s) }' "$file")"
}
running_stage=""  # the stage whose tests are under way, if the script ends inside them
running_since=0
report_times() {
  echo "== stage times (the build lane's beside the test lane's)"
  local name status build cpu tests
  for name in "${stages[@]}" style; do
    status=0 build=- tests=-
    [ ! -s "$lane/$name.done" ] || { read -r status build cpu <"$lane/$name.done" && build="$build s, cpu $cpu"; }
    [ -z "${test_seconds[$name]:-}" ] || tests="${test_seconds[$name]}"
    [ "$name" != "$running_stage" ] || tests="$((SECONDS - running_since)) s (failed)"
    [ "$status" -eq 0 ] || build="$build (failed)"
    [ "$build$tests" = -- ] || printf '  %-8s build %-16s  tests %s\n' "$name" "$build" "$tests"
  done
  local all_cpu builds_cpu
  children_cpu all_cpu  # the build lane's too, once it has ended
  builds_cpu=$(cat "$lane"/*.done 2>/dev/null | awk '{ s += $3 } END { print s + 0 }')
  printf '  %-8s %s\n' total "$((SECONDS - started)) s, cpu $all_cpu (the builds' $builds_cpu)"
}
# stage NAME: waits for the stage's build, then runs its tests, timed.
stage() {
  echo "== $1"
  built "$1"
  running_stage=$1
  running_since=$SECONDS
  "$1"
  test_seconds[$1]="$((SECONDS - running_since)) s"
  running_stage=""
}

# On every way out: the build lane and any test still running are stopped
# (until none is left: a dying make or ctest may still start one), then Wine's
# server and the displays, and the times are said.
stop_marked() {
  local left
  for _ in $(seq 50); do
    mapfile -t left < <(marked "$1")
    [ ${#left[@]} -gt 0 ] || return 0
    kill -KILL "${left[@]}" 2>/dev/null || true
    sleep 0.1
  done
}
cleanup() {
  local status=$?
  [ -z "${build_lane_pid:-}" ] || kill -KILL "$build_lane_pid" 2>/dev/null || true
  stop_marked "ORBITS_BUILD_RUN=$build_run"
  stop_marked "ORBITS_TEST_RUN=$test_run"
  stop_wine
  stop_private_display
  report_times
  rm -rf "$lane"
  exit $status
}
trap cleanup EXIT

echo "== setup"
scripts/setup.sh "${targets[@]}"

source scripts/xvfb.sh
if [ -n "${ORBITS_TEST_DISPLAY:-}" ]; then
  native_display=$ORBITS_TEST_DISPLAY
  web_display=$ORBITS_TEST_DISPLAY
else
  start_private_display --wm
  native_display=$DISPLAY
  web_display=$native_display
  if ! skipped web; then
    start_private_display
    web_display=$DISPLAY
  fi
fi
export DISPLAY=$native_display
export ORBITS_REQUIRE_DISPLAY=1
# Everything a test needs from outside the project is installed above: a
# missing one (Pillow, strace) fails its test rather than skipping it.
export ORBITS_REQUIRE_TOOLS=1

windows_dirs=()
skipped windows || for cpu in x86_64 i686; do windows_dirs+=("$PWD/$(scripts/windows-build-dir.sh "$cpu")"); done
windows_builds=$(IFS=';'; echo "${windows_dirs[*]}")

build() {
  case "$1" in
    windows) scripts/build-windows.sh -DORBITS_TESTS=ON ;;
    plain) scripts/build.sh build -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=ON "-DORBITS_WINDOWS_BUILDS=$windows_builds" ;;
    asan) scripts/build.sh build-asan -DORBITS_SANITIZE=address,undefined -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=OFF ;;
    tsan)
      TARGET=graph_window_test scripts/build.sh build-tsan -DORBITS_SANITIZE=thread -DORBITS_TESTS=ON \
        -DORBITS_BENCHMARKS=OFF && TARGET=graph_probe scripts/build.sh build-tsan ;;
    aarch64) scripts/build-aarch64.sh -DORBITS_TESTS=ON -DORBITS_BENCHMARKS=OFF ;;
    web)
      scripts/build-web.sh -DORBITS_TESTS=ON "-DORBITS_NATIVE_TOOL=$PWD/build/orbits" &&
        npm ci --prefix tests/web --no-audit --no-fund --loglevel=error ;;
    style) scripts/check-style.sh build ;;
  esac
}
# build_one NAME: builds it, its output to a file, its end marked (in a
# subshell of its own, so that its processor time is its alone).
build_one() {
  local since=$SECONDS before after status=0
  children_cpu before
  build "$1" >"$lane/$1.log" 2>&1 </dev/null || status=$?
  children_cpu after
  echo "$status $((SECONDS - since)) $((after - before))" >"$lane/$1.done"
  return $status
}
# The build lane: each build in turn; it stops at the first failure (the
# test lane then says so). The style check reads the plain build's compile
# commands: it runs beside the builds that follow. (A build runs where
# errexit is off: its steps are chained with &&.)
build_lane() {
  local name
  for name in "${stages[@]}"; do
    skipped "$name" && continue
    (build_one "$name") || return 0
    if [ "$name" = plain ]; then (build_one style) & fi
  done
  wait
}
ORBITS_BUILD_RUN=$build_run build_lane &
build_lane_pid=$!

# built NAME: waits for the build lane to finish NAME, shows its output, and
# fails if it failed (or the lane stopped before it).
built() {
  while [ ! -s "$lane/$1.done" ]; do
    if ! kill -0 "$build_lane_pid" 2>/dev/null && [ ! -s "$lane/$1.done" ]; then
      echo "the build lane stopped before $1" >&2
      return 1
    fi
    sleep 1
  done
  cat "$lane/$1.log"
  local status
  status=$(cut -d' ' -f1 "$lane/$1.done")
  [ "$status" -eq 0 ] || { echo "== $1: its build failed (status $status)" >&2; return 1; }
}

run_tests() { ORBITS_TEST_RUN=$test_run ctest "$@"; }
no_process_left() {
  stop_wine
  local left=() until=$((SECONDS + 5))
  while :; do  # a killed process's own children may take a moment to go
    mapfile -t left < <(marked "ORBITS_TEST_RUN=$test_run")
    [ ${#left[@]} -gt 0 ] || return 0
    [ $SECONDS -lt $until ] || break
    sleep 0.2
  done
  echo "== processes that tests left running:"
  ps -o pid=,args= -p "$(IFS=,; echo "${left[*]}")" || true
  kill -KILL "${left[@]}" 2>/dev/null || true
  return 1
}

# run_tests_under_wine DIR WINE_TESTS: runs DIR's tests. Wine itself fails to
# start a program about once in a few hundred runs: the test then prints
# nothing at all. Only such a test, and only one of WINE_TESTS (an extended
# regular expression), runs again, said here; any other failure stands.
run_tests_under_wine() {
  local dir=$1 wine_tests=$2 silent
  run_tests --test-dir "$dir" --output-on-failure -j2 --output-junit "$dir/results.xml" && return 0
  silent=$(scripts/silent-failures.py "$dir/results.xml") || return 1
  [ -n "$silent" ] || return 1
  ! grep -qvE "$wine_tests" <<<"$silent" || return 1
  echo "== Wine started nothing for these (no output at all); they run once more:"
  echo "$silent"
  run_tests --test-dir "$dir" --output-on-failure \
    -R "^($(sed 's/[][\\.^$*+?(){}|]/\\&/g' <<<"$silent" | paste -sd'|'))\$"
}

windows() {
  local dir
  for dir in "${windows_dirs[@]}"; do
    # The prefix made and its server up before ctest reads any test's output.
    scripts/wine-run.sh --start-server
    run_tests_under_wine "$dir" .
  done
  no_process_left
}

# The Linux build's tests of the Windows builds are named after their
# processor (x86_64.WindowsTool...).
plain() {
  if [ -n "${ORBITS_WINEPREFIX:-}" ]; then
    scripts/wine-run.sh --start-server
    run_tests_under_wine "$PWD/build" '^(x86_64|i686)\.'
  else
    run_tests --test-dir build --output-on-failure -j2
  fi
  no_process_left
}

asan() {
  ASAN_OPTIONS=detect_leaks=0 run_tests --test-dir build-asan --output-on-failure -j2
  no_process_left
}

tsan() {
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run_tests --test-dir build-tsan \
    --output-on-failure -R 'GraphWindow\.'
  no_process_left
}

aarch64() {
  ORBITS_TEST_RUN=$test_run scripts/test-aarch64.sh --built
  no_process_left
}

web() {
  DISPLAY=$web_display run_tests --test-dir build-web --output-on-failure -j2
  no_process_left
}

for name in "${stages[@]}"; do
  if ! skipped "$name"; then stage "$name"; fi
done
echo "== style"
built style
