#!/usr/bin/env bash
# Branch coverage of lib/, platform/ and apps/ by the test suite: a Debug
# build at -O0 with gcov's counters (preset "coverage", build/coverage; the
# counters are atomic, since the suite's threads run the same code at once),
# the suite without its end-to-end, large-file and package runs, then gcovr's
# reports:
#   build/coverage/coverage.txt         a text summary, one line per file
#   build/coverage/html/index.html      every line and branch, per file
# A map of what the suite tries, not a target: read the untaken branches on
# error paths and at limits (docs/coverage-gaps.md says which of them no
# test can reach, and why). Extra arguments go to ctest.
#   scripts/coverage.sh              # the whole quick suite
#   scripts/coverage.sh -R Reader    # only some tests (the report covers what ran)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" gcovr

cd "$root"
jobs="${BRIMSELS_JOBS:-$(nproc)}"
build="$root/build/coverage"
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$jobs"

# Counters of an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
ctest --preset coverage -j "$jobs" -LE 'e2e|large|package' "$@"

# Branches the compiler makes for exception unwinding and for code it proves
# unreachable are left out: they are no path a test could choose.
mkdir -p "$build/html"
gcovr --root "$root" --object-directory "$build" -j "$jobs" \
  --exclude-directories "$build/CMakeFiles" \
  --filter "$root/lib/" --filter "$root/platform/" --filter "$root/apps/" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --txt "$build/coverage.txt" --branches \
  --html-details "$build/html/index.html" \
  --print-summary
echo "coverage: $build/coverage.txt, $build/html/index.html"
