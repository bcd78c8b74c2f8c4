#!/usr/bin/env bash
# Installs what building and testing orbits needs on Debian 12, if missing,
# in one apt-get install: scripts/setup.sh [TARGET...], each TARGET one of
#   native   the Linux build, its tests and the package (always included)
#   windows  64-bit Windows: mingw-w64 (POSIX threads), zlib for it,
#            GoogleTest's sources, Wine and unzip
#   aarch64  64-bit ARM Linux: the cross compiler, qemu, and the arm64
#            libraries beside the machine's own (Debian multiarch)
#   web      the web page: Emscripten, GoogleTest's sources, python3 (to
#            serve the page)
#   browser  the web page's tests: the web's packages and the three engines,
#            chromium, firefox-esr and WebKitGTK's WebKitWebDriver (the npm
#            packages that drive them come from tests/web/package-lock.json)
#   all      every one of them
set -euo pipefail
native=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev zlib1g-dev libpng-dev libgif-dev python3-pil strace
  libx11-dev xvfb xauth openbox x11-utils dpkg-dev file clang-format clang-tidy lintian desktop-file-utils)
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev googletest wine64 wine32:i386 unzip)
aarch64=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static libgtest-dev:arm64 zlib1g-dev:arm64
  libpng-dev:arm64 libgif-dev:arm64 libsdl2-dev:arm64 libx11-dev:arm64)
web=(emscripten googletest python3)
browser=("${web[@]}" chromium firefox-esr webkit2gtk-driver)

packages=("${native[@]}")
for target in "$@"; do
  case "$target" in
    native) ;;
    windows) packages+=("${windows[@]}") ;;
    aarch64) packages+=("${aarch64[@]}") ;;
    web) packages+=("${web[@]}") ;;
    browser) packages+=("${browser[@]}") ;;
    all) packages+=("${windows[@]}" "${aarch64[@]}" "${browser[@]}") ;;
    *) echo "setup.sh: unknown target '$target' (native, windows, aarch64, web, browser, all)" >&2; exit 2 ;;
  esac
done
exec "$(dirname "$0")"/apt-install-missing.sh "${packages[@]}"
