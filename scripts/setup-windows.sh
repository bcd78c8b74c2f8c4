#!/usr/bin/env bash
# Installs what building orbits for 64-bit Windows and running its tests
# under Wine needs, if missing: Debian's mingw-w64 cross compiler (POSIX
# threads), zlib built for it, GoogleTest's sources, Wine and unzip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/apt-install-missing.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev googletest \
  wine64 unzip
