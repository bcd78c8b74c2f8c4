#!/usr/bin/env bash
# Installs what building orbits for 64-bit Windows and running its tests
# under Wine needs, if missing: Debian's mingw-w64 cross compiler (POSIX
# threads), zlib built for it, GoogleTest's sources, Wine and unzip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine64 unzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
