#!/usr/bin/env bash
# Branch coverage of lib/, platform/ and apps/ by the test suite: a Debug
# build at -O0 with gcov's counters (atomic, since the suite's threads run the
# same code at once), the suite without its end-to-end, large-file and package
# runs, then gcovr's reports:
#   build/<preset>/coverage.txt         a text summary of the branches, per file
#   build/<preset>/html/index.html      every line and branch, per file
# A map of what the suite tries, not a target: read the untaken branches on
# error paths and at limits (docs/coverage-gaps.md says which of them no
# test can reach, and why). Extra arguments go to ctest.
#   scripts/coverage.sh                # Linux: preset "coverage"
#   scripts/coverage.sh --win32        # the Windows build under wine: preset "win32-coverage"
#   scripts/coverage.sh -R Reader      # only some tests (the report covers what ran)
# The Windows build's programs write their counters through wine's Z: drive
# into the build folder, and mingw's own gcov reads them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

win32=0
if [ "${1:-}" = "--win32" ]; then
  win32=1
  shift
fi
if [ $win32 -eq 1 ]; then
  "$root/scripts/deps.sh" --win32
  "$root/scripts/deps.sh" gcovr
  preset=win32-coverage
  gcov=i686-w64-mingw32-gcov
else
  "$root/scripts/deps.sh" gcovr
  preset=coverage
  gcov=gcov
fi

cd "$root"
jobs="${BRIMSELS_JOBS:-$(nproc)}"
build="$root/build/$preset"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"

# Counters of an earlier run would add to this one's. The notes of objects
# the build no longer makes (a source moved or gone) would be read with
# today's sources and break the report: ninja forgets those objects, and
# their notes go with them.
find "$build" -name '*.gcda' -delete
ninja -C "$build" -t cleandead >/dev/null
find "$build" -name '*.gcno' | while read -r notes; do
  [ -e "${notes%.gcno}.o" ] || [ -e "${notes%.gcno}.obj" ] || rm -f "$notes"
done
if [ $win32 -eq 1 ]; then
  # One warmed wineserver for the run, as scripts/win32.sh keeps it.
  export WINEPREFIX="$build/wineprefix"
  stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
  trap stop_wine EXIT
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  "$root/scripts/wine-run.sh" wineboot -i </dev/null >/dev/null 2>&1
fi
ctest --preset "$preset" -j "$jobs" -LE 'e2e|large|package' "$@"

# Branches the compiler makes for exception unwinding and for code it proves
# unreachable are left out: they are no path a test could choose.
# Only this build's folder is searched for counters, and no wine prefix in
# it: a prefix's Z: drive is the whole file system, other builds' counters
# included.
# Exit status 3: the suite passed, but gcovr could not make the report.
# gcov prints a negative share for a call whose counters forked children and
# threads updated at once ("returned -24"), which gcovr 5 takes for a parse
# error and then, with -j, waits for its workers for good: such lines are
# passed over, and the report is given ten minutes at most.
mkdir -p "$build/html"
if ! timeout 600 gcovr --root "$root" --object-directory "$build" -j "$jobs" --gcov-executable "$gcov" \
  --gcov-ignore-parse-errors \
  --exclude-directories "$build/CMakeFiles" --exclude-directories "$build/googletest" \
  --exclude-directories '.*/wineprefix' \
  --filter "$root/lib/" --filter "$root/platform/" --filter "$root/apps/" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --txt "$build/coverage.txt" --branches \
  --html-details "$build/html/index.html" \
  --print-summary "$build"; then
  echo "coverage: gcovr could not make the report (the suite passed)" >&2
  exit 3
fi
echo "coverage: $build/coverage.txt, $build/html/index.html"
