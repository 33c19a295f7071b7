#!/usr/bin/env bash
# ThreadSanitizer: the tests that use threads (hand-offs between threads, the
# I/O threads and their pool, the rings, many files at once) built and run
# under it; then a program of the user's built with -fsanitize=thread against
# the Release library (built without it), which must run clean and promptly
# on every back end. Run after a Release build (scripts/test.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -j "$jobs"

release="$root/build/release"
if [ ! -f "$release/lib/libbrimsels.a" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target brimsels brimsels_platform
fi
out="$root/build/tsan/eight-writers"
uring=()
if grep -q '^BRIMSELS_WITH_URING:BOOL=ON' "$release/CMakeCache.txt" && pkg-config --exists liburing 2>/dev/null; then
  uring=(-luring)
fi
${CXX:-g++} -std=c++20 -O1 -g -fsanitize=thread -I "$release/include" tests/tsan/EightWriters.cpp -o "$out" \
  "$release/lib/libbrimsels.a" "$release/platform/libbrimsels_platform.a" -pthread "${uring[@]}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
for io in thread uring sync; do
  echo "eight writers under ThreadSanitizer, library without it, BRIMSELS_IO=$io"
  BRIMSELS_IO=$io TSAN_OPTIONS="halt_on_error=1:exitcode=66" timeout 120 "$out" "$dir"
done
