#!/usr/bin/env bash
# Runs one Windows program under wine, headless: no display, no debugger, no
# mono or gecko dialog, a 32-bit prefix of the build's own. CTest runs every
# Windows test program through this (CMAKE_CROSSCOMPILING_EMULATOR).
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win32
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY
exec wine "$@"
