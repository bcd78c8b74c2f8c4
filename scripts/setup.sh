#!/usr/bin/env bash
# Installs what building and testing orbits needs on Debian 12, if missing.
set -euo pipefail
"$(dirname "$0")"/apt-install-missing.sh g++ cmake make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev \
  zlib1g-dev libpng-dev libgif-dev libx11-dev xvfb xauth openbox x11-utils dpkg-dev file
