#!/usr/bin/env bash
# The web page's main-thread time beside the native program's CPU, each over
# 10 s at the program's own pace: bench/page_cost.sh [BUILD_DIR [PROGRAM...]]
# (a native build with the programs; the web build is made in build-web).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
scripts/build-web.sh >/dev/null
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
source scripts/xvfb.sh
start_private_display
trap stop_private_display EXIT
node bench/page_cost.mjs build-web/site "$build" "$@"
