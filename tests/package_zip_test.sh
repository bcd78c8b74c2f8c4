#!/usr/bin/env bash
# The Windows zip as cpack makes it from a build tree: one folder with the
# nine executables and the README, each executable needing no DLL beside
# Windows' own (the C++ runtime, threads and zlib are linked in).
# tests/package_zip_test.sh BUILD_DIR OBJDUMP PROGRAM...
set -euo pipefail
build=$1
objdump=$2
shift 2
programs=("$@")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G ZIP -B "$out" >/dev/null)
zip=$(ls "$out"/orbits-*-windows-*.zip)
folder=$(basename "$zip" .zip)
contents=$(unzip -Z1 "$zip")
failed=0
for file in README.txt LICENSE.txt NOTICES.txt orbits.exe "${programs[@]/%/.exe}"; do
  grep -qx "$folder/$file" <<<"$contents" || { echo "no $folder/$file in the zip"; failed=1; }
done
unzip -q "$zip" -d "$out"
# The README's title is underlined to its length.
title=$(sed -n 1p "$out/$folder/README.txt" | tr -d '\r')
underline=$(sed -n 2p "$out/$folder/README.txt" | tr -d '\r')
[ "$underline" = "$(printf '%*s' "${#title}" '' | tr ' ' '=')" ] || { echo "README title '$title' underlined '$underline'"; failed=1; }
for exe in "$out/$folder"/*.exe; do
  dlls=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}')
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | winmm.dll | msvcrt.dll | advapi32.dll | ntdll.dll) ;;
      *) echo "$(basename "$exe") needs $dll"; failed=1 ;;
    esac
  done
done
# Each executable carries the icon (an icon group resource: the section's
# directory lists resource type 14, 0x0e).
for exe in "$out/$folder"/*.exe; do
  "$objdump" -p "$exe" | grep -q 'Entry: ID: 0x00000e,' || { echo "$(basename "$exe") has no icon"; failed=1; }
done
# Each executable carries its version resource, with project()'s version.
version=$(basename "$zip" .zip | cut -d- -f2)
for exe in "$out/$folder"/*.exe; do
  strings -e l "$exe" | grep -qx "$version" || { echo "$(basename "$exe") has no version resource $version"; failed=1; }
  strings -e l "$exe" | grep -qx "orbits" || { echo "$(basename "$exe") has no product name"; failed=1; }
done
exit $failed
