#!/usr/bin/env bash
# Instructions per step of the software arithmetic beside the x87's, counted
# by valgrind's cachegrind (deterministic, unlike a time on a shared machine):
#   bench/instructions_per_step.sh X87_BUILD SOFT_BUILD [PROGRAM...|all]
# Both builds Release. A step's count is (Ir of 2N steps - Ir of N steps) / N
# of `orbits trace PROGRAM --steps N --every N`, which leaves out the start,
# the end and the output. Programs: orbit2d-a and orbit3d-a unless named;
# `all` for all eight. STEPS=N sets N (1000).
set -euo pipefail
shopt -s inherit_errexit  # a failed count inside $(...) ends the script too
if [ $# -lt 2 ]; then
  echo "usage: $0 X87_BUILD SOFT_BUILD [PROGRAM...|all]" >&2
  exit 2
fi
x87=$1
soft=$2
shift 2
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then programs=(orbit2d-a orbit3d-a); fi
if [ "${programs[0]}" = all ]; then
  programs=(orbit3d-a orbit3d-b orbit3d-c orbit2d-a orbit2d-b orbit2d-c orbit2d-d orbit2d-e)
fi
command -v valgrind >/dev/null || {
  echo "$0: needs valgrind (Debian's valgrind package)" >&2
  exit 2
}
n=${STEPS:-1000}
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT

# The instructions one run of the tool executes.
instructions() {
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$t/out" \
    "$1/orbits" trace "$2" --steps "$3" --every "$3" >/dev/null 2>"$t/err" || {
    cat "$t/err" >&2
    exit 1
  }
  local count
  count=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$t/out")
  [[ $count =~ ^[0-9]+$ ]] || {
    echo "$0: cachegrind gave no count for $1/orbits" >&2
    exit 1
  }
  echo "$count"
}
per_step() {
  local a b
  a=$(instructions "$1" "$2" "$n")
  b=$(instructions "$1" "$2" $((2 * n)))
  echo $(((b - a) / n))
}
# The goals: at most this many instructions a step in the software build.
goal() {
  case $1 in
  orbit2d-a) echo 9000 ;;
  orbit3d-a) echo 13000 ;;
  *) echo "" ;;
  esac
}

echo "instructions per step (cachegrind, $n and $((2 * n)) steps): software / x87, and the software goal"
for p in "${programs[@]}"; do
  s=$(per_step "$soft" "$p")
  x=$(per_step "$x87" "$p")
  g=$(goal "$p")
  printf '  %-10s %7d / %5d   %5.1fx%s\n' "$p" "$s" "$x" "$(python3 -c "print($s / $x)")" "${g:+   (goal <= $g)}"
done
