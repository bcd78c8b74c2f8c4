#!/usr/bin/env bash
# The sources' style, with no finding allowed: clang-format's layout
# (.clang-format) over every C++ file, and clang-tidy's checks (.clang-tidy)
# over every file the build compiles, read from its compile commands.
#   scripts/check-style.sh BUILD_DIR          check
#   scripts/check-style.sh BUILD_DIR --fix    reformat in place, then check
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-style.sh BUILD_DIR [--fix]}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${2:-}" = --fix ]; then clang-format -i "${sources[@]}"; fi
clang-format --dry-run --Werror "${sources[@]}"
# The files of this project that the build compiles (not GoogleTest's).
mapfile -t compiled < <(python3 -c '
import json, os, sys
root = os.getcwd() + "/"
for entry in json.load(open(sys.argv[1])):
    f = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if f.startswith(root) and "/googletest/" not in f: print(f)' "$build/compile_commands.json" | sort -u)
printf '%s\n' "${compiled[@]}" | xargs -P"$(nproc)" -n4 clang-tidy -p "$build" --quiet 2>/dev/null
echo "style: ${#sources[@]} files formatted, ${#compiled[@]} checked by clang-tidy, no findings"
