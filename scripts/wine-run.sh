#!/usr/bin/env bash
# Runs one Windows program under wine, headless: no display, no debugger, no
# mono or gecko dialog, a 32-bit prefix of the build's own. CTest runs every
# Windows test program through this (CMAKE_CROSSCOMPILING_EMULATOR).
#   scripts/wine-run.sh PROGRAM.exe [ARG...]
# The prefix is $WINEPREFIX when set, else the folder "wineprefix" of the build
# folder that holds PROGRAM (the nearest one up with a CMakeCache.txt), so
# scripts/win32.sh, CTest and a hand-run program of one build share one prefix
# and one wineserver, and `wineserver -k` for it stops no other build's runs.
# The first run in a new prefix creates it (a few seconds).
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ -z "${WINEPREFIX:-}" ]; then
  dir="$(cd "$(dirname "${1:-.}")" 2>/dev/null && pwd)" || dir=""
  while [ -n "$dir" ] && [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
    dir="$(dirname "$dir")"
  done
  if [ -n "$dir" ] && [ "$dir" != / ]; then
    WINEPREFIX="$dir/wineprefix"
  else
    WINEPREFIX="$root/build/wineprefix"
  fi
fi
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY

# A fault in the Windows program ends it with its exception code as the exit
# status (an access violation gives 5). Wine itself dying of SIGSEGV is wine's
# own fault: under heavy load it has now and then done so at the exit of a
# test program that had already reported its result, so that one case is run
# once more, and said so.
wine "$@"
status=$?
if [ "$status" -eq 139 ]; then
  echo "wine-run.sh: wine itself died of SIGSEGV; running $1 once more" >&2
  wine "$@"
  status=$?
fi
exit "$status"
