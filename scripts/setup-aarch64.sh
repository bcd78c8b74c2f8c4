#!/usr/bin/env bash
# Installs what building orbits for 64-bit ARM Linux and running its tests
# under qemu needs, if missing: the cross compiler, qemu, and the arm64
# libraries beside the machine's own (Debian multiarch).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
packages=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static
          libgtest-dev:arm64 zlib1g-dev:arm64 libpng-dev:arm64 libgif-dev:arm64 libsdl2-dev:arm64 libx11-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
  # The arm64 libraries bring their amd64 twins to the same version.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
