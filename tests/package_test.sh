#!/usr/bin/env bash
# The Debian package as cpack makes it from a build tree: its dependencies
# come from the libraries the executables link, and it holds the nine
# executables and the manual page. tests/package_test.sh BUILD_DIR PROGRAM...
# (the programs as the build reads them from the catalogue)
set -euo pipefail
build=$1
shift
programs=("$@")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/orbits_*_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
failed=0
for library in libsdl2-2.0-0 zlib1g libgif7; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends"; failed=1; }
done
for program in orbits "${programs[@]}"; do
  grep -qx "./usr/bin/$program" <<<"$contents" || { echo "no /usr/bin/$program in the package"; failed=1; }
done
grep -q '^./usr/share/man/man1/orbits.1' <<<"$contents" || { echo "no manual page in the package"; failed=1; }
[ "$(basename "$deb")" = "orbits_$(dpkg-deb -f "$deb" Version)_amd64.deb" ] || { echo "odd name $deb"; failed=1; }
exit $failed
