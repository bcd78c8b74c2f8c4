#!/usr/bin/env bash
# The eight programs in a web page, on this machine: installs what is
# missing, builds the page (scripts/build-web.sh) and serves build-web/site/
# on 127.0.0.1 until Ctrl+C. scripts/web.sh [PORT] (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
scripts/build-web.sh
echo "serving the page at http://127.0.0.1:$port/ (Ctrl+C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
