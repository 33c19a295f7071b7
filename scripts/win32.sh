#!/usr/bin/env bash
# The Windows build in one command: cross-builds the library, both programs and
# the test suite as 32-bit Windows console programs (mingw-w64, i686) into
# build/win32 and runs the whole suite under wine. Extra arguments go to ctest:
#   scripts/win32.sh -LE e2e        # skip the end-to-end runs of the programs
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" --win32

cd "$root"
jobs="$(nproc)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

# The prefix that scripts/wine-run.sh picks for a program of this build.
build="$root/build/win32"
export WINEPREFIX="$build/wineprefix"

# One persistent wineserver for the whole run, warmed before CTest starts. A
# server that each test program starts anew shuts wine's background processes
# down only a while after the program has ended, and those hold CTest's output
# pipe open, so every test would take seconds longer; a persistent server that
# was not warmed has hung a captured run for good. The warm-up (which creates
# the prefix on a first run) gets /dev/null for its streams, so the background
# processes it leaves never hold a pipe of ours.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$WINEPREFIX"  # the server needs the folder; wineboot fills it
wineserver -p </dev/null >/dev/null 2>&1
"$root/scripts/wine-run.sh" wineboot -i </dev/null >/dev/null 2>&1

ctest --preset win32 -j "$jobs" "$@"
