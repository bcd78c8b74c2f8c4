#!/usr/bin/env bash
# Installs what building orbits for 64-bit ARM Linux and running its tests
# under qemu needs, if missing: the cross compiler, qemu, and the arm64
# libraries beside the machine's own (Debian multiarch; the arm64 libraries
# bring their amd64 twins to the same version).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/apt-install-missing.sh g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static \
  libgtest-dev:arm64 zlib1g-dev:arm64 libpng-dev:arm64 libgif-dev:arm64 libsdl2-dev:arm64 libx11-dev:arm64
