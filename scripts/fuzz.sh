#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan + UBSan) and gives
# each a short run: FUZZ_SECONDS per target (30 by default). A crash, a leak or
# a disagreement with the model fails the script; the input that caused it is
# left in build/fuzz/ as crash-*, leak-* or oom-*.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" clang
seconds="${FUZZ_SECONDS:-30}"
out="$root/build/fuzz"

# The targets are part of an instrumented build of the whole tree. A build
# folder made when fuzz/ was a project of its own is configured afresh (its
# corpora stay).
if grep -qs "^CMAKE_HOME_DIRECTORY:INTERNAL=$root/fuzz\$" "$out/CMakeCache.txt"; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIMSELS_BUILD_FUZZ=ON -DBRIMSELS_BUILD_TESTS=OFF -DBRIMSELS_BUILD_BENCH=OFF \
  -DBRIMSELS_BUILD_PROGRAMS=OFF -DBRIMSELS_BUILD_EXAMPLES=OFF \
  -DBRIMSELS_INSTALL=OFF -DBRIMSELS_PACKAGE=OFF >/dev/null
cmake --build "$out" --target brimsels_fuzz

cd "$out"
# The readers' targets write their data files under TMPDIR; keep them in the build.
export TMPDIR="$out/tmp"
mkdir -p "$TMPDIR"
for target in counted_str_to_int_fuzz reader_walk_fuzz lines_fuzz; do
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  echo "=== fuzzing $target for ${seconds}s"
  # The run's statistics go to a log; on a failure its end is shown.
  if ! ASAN_OPTIONS=detect_leaks=1 "./fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
      -print_final_stats=1 "$corpus" "$root/fuzz/seeds/$target" >"$out/$target.log" 2>&1; then
    tail -n 40 "$out/$target.log"
    echo "FAILED: $target"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$out/$target.log" || true
done
echo "fuzzing passed"
