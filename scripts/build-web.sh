#!/usr/bin/env bash
# Builds the web page into build-web/site/, a folder any static web server
# can host as it is, and prints its size; also the tool and the tests for
# node (-DORBITS_TESTS=OFF leaves the tests out): scripts/build-web.sh
# [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
scripts/build.sh build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DORBITS_BENCHMARKS=OFF "$@"
echo "the page: $PWD/build-web/site ($(du -cb build-web/site/* | tail -1 | cut -f1) bytes)"
