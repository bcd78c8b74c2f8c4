#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly: the emulator of the Windows
# build's tests. The Wine prefix is ORBITS_WINEPREFIX, else "wine" in the
# build folder that holds the program (the nearest folder above it with a
# CMakeCache.txt), else ~/.cache/orbits/wine; it is made on first use.
# scripts/wine-run.sh PROGRAM [ARGUMENTS...]; --start-server starts the
# prefix's server and its session (services.exe and the rest) to stay until
# --stop-server stops them (ORBITS_WINEPREFIX names the prefix).
set -euo pipefail
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
if [ -z "${ORBITS_WINEPREFIX:-}" ]; then
  folder=$(cd "$(dirname "$1")" 2>/dev/null && pwd || true)
  while [ -n "$folder" ] && [ "$folder" != / ] && [ ! -f "$folder/CMakeCache.txt" ]; do folder=$(dirname "$folder"); done
  if [ -n "$folder" ] && [ -f "$folder/CMakeCache.txt" ]; then
    ORBITS_WINEPREFIX=$folder/wine
  else
    ORBITS_WINEPREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/orbits/wine
  fi
fi
export WINEPREFIX=$ORBITS_WINEPREFIX
if [ "$1" = --stop-server ]; then
  [ ! -d "$WINEPREFIX" ] || "$(dirname "$wine")/wineserver" -k </dev/null >/dev/null 2>&1 || true
  exit 0
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One process makes the prefix; the others wait for it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
      "$(dirname "$wine")/wineserver" -w </dev/null >/dev/null 2>&1 || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# A server that lingers half a minute once idle: with Wine's default of three
# seconds, a program started just as the server is leaving loses its
# connection ("wine client error: Connection reset by peer"). Starting one
# when one runs already does nothing. The server outlives this program: it
# must hold none of its caller's streams, or a caller that reads them to
# their end (ctest) waits for the server to leave.
# The first program a server runs also starts the session's own processes,
# which inherit its streams and live as long as the server: a test that
# reads a program's output to its end would wait for them. A test run
# starts them first, holding none (--start-server).
if [ "$1" = --start-server ]; then
  "$(dirname "$wine")/wineserver" -p </dev/null >/dev/null 2>&1 || true
  exec "$wine" cmd /c exit </dev/null >/dev/null 2>&1
fi
"$(dirname "$wine")/wineserver" -p30 </dev/null >/dev/null 2>&1 || true
exec "$wine" "$@"
