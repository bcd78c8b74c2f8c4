#!/usr/bin/env bash
# The build folder of the Windows build for a processor:
# scripts/windows-build-dir.sh x86_64|i686
case "${1:-}" in
  x86_64) echo build-windows ;;
  i686) echo build-windows-i686 ;;
  *) echo "windows-build-dir.sh: x86_64 or i686, not '${1:-}'" >&2; exit 2 ;;
esac
