#!/usr/bin/env bash
# The Debian package as cpack makes it from a build tree: lintian, Debian's
# own checker, finds no error and no warning (information tags may remain:
# cpack's strip keeps the compiler's .comment section); its dependencies come
# from the libraries the executables link; it holds the nine executables,
# stripped and hardened, a manual page for each, a desktop entry for each and
# the icon, the copyright and the changelog. tests/package_test.sh BUILD_DIR PROGRAM... (the programs as the
# build reads them from the catalogue)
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
status=0
findings=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' <<<"$findings"; then
  echo "lintian (status $status): $findings"
  failed=1
fi
for library in libsdl2-2.0-0 zlib1g; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends"; failed=1; }
done
for program in orbits "${programs[@]}"; do
  grep -qx "./usr/bin/$program" <<<"$contents" || { echo "no /usr/bin/$program in the package"; failed=1; }
  grep -qx "./usr/share/man/man1/$program.1.gz" <<<"$contents" || { echo "no manual page for $program"; failed=1; }
done
for file in copyright changelog.gz; do
  grep -qx "./usr/share/doc/orbits/$file" <<<"$contents" || { echo "no $file in the package"; failed=1; }
done
[ "$(basename "$deb")" = "orbits_$(dpkg-deb -f "$deb" Version)_amd64.deb" ] || { echo "odd name $deb"; failed=1; }
# Every executable stripped and bound at start (read-only relocations).
dpkg-deb -x "$deb" "$out/root"
for program in orbits "${programs[@]}"; do
  file "$out/root/usr/bin/$program" | grep -q ', stripped' || { echo "$program is not stripped"; failed=1; }
  readelf -d "$out/root/usr/bin/$program" | grep -q 'BIND_NOW' || { echo "$program is not bound at start"; failed=1; }
done
# The manual pages read as pages, each program's name on its NAME line.
page=$(zcat "$out/root/usr/share/man/man1/${programs[0]}.1.gz")
for program in "${programs[@]}"; do
  grep -A1 '^\.SH NAME' <<<"$page" | grep -q "$program" || { echo "$program not on the NAME line"; failed=1; }
done
# A desktop entry for each program, valid, started in a terminal, with the
# icon in every hicolor size and as SVG.
for program in "${programs[@]}"; do
  entry=$out/root/usr/share/applications/$program.desktop
  [ -f "$entry" ] || { echo "no desktop entry for $program"; failed=1; continue; }
  if command -v desktop-file-validate >/dev/null; then
    said=$(desktop-file-validate "$entry" 2>&1) || { echo "desktop-file-validate $program: $said"; failed=1; }
    [ -z "$said" ] || { echo "desktop-file-validate $program: $said"; failed=1; }
  fi
  grep -qx "Exec=$program" "$entry" && grep -qx 'Terminal=true' "$entry" && grep -qx 'Icon=orbits' "$entry" ||
    { echo "$program's desktop entry: $(cat "$entry")"; failed=1; }
done
for size in 16 32 48 64 128 256; do
  icon=$out/root/usr/share/icons/hicolor/${size}x$size/apps/orbits.png
  file "$icon" | grep -q "PNG image data, $size x $size" || { echo "no ${size}x$size icon: $(file "$icon")"; failed=1; }
done
[ -f "$out/root/usr/share/icons/hicolor/scalable/apps/orbits.svg" ] || { echo "no scalable icon"; failed=1; }
# man finds each program's page.
if command -v man >/dev/null; then
  for program in "${programs[@]}"; do
    MANPATH=$out/root/usr/share/man man -P cat "$program" 2>/dev/null | grep -q "$program" ||
      { echo "man $program finds no page"; failed=1; }
  done
fi
exit $failed
