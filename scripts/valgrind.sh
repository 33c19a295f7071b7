#!/usr/bin/env bash
# Runs gulptimer under valgrind's memcheck on a small data file (300 passes,
# 1,467,900 bytes: six reader blocks, so tails are carried across blocks) and
# on a missing one (the exception path), and fails on any error or leak. The
# small file's sums differ from the benchmark's, so its FAIL lines are expected.
#
# The synchronous I/O fallback is forced (BRIMSELS_SYNC_IO=1): memcheck does
# not see what the kernel writes into memory through io_uring, so every byte
# read that way would be reported as uninitialised.
#
# Usage: scripts/valgrind.sh [path to gulptimer]  (default: the release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" valgrind
exe="${1:-$root/build/release/apps/gulptimer}"
if [ ! -x "$exe" ]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target brimsels_gulptimer)
fi
exe="$(realpath "$exe")"  # the runs below change folder

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/empty"
awk 'BEGIN { ORS = "\r\n"; for (p = 0; p < 300; p++) for (i = 1; i <= 1000; i++) print i }' \
  > "$work/data/correct_file.txt"

status=0
for dir in data empty; do
  echo "=== gulptimer under valgrind, $dir folder"
  if ! (cd "$work/$dir" && BRIMSELS_SYNC_IO=1 valgrind --error-exitcode=1 --leak-check=full \
          --errors-for-leak-kinds=all --quiet "$exe" -nowait </dev/null); then
    echo "FAILED: valgrind found errors ($dir folder)"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "valgrind: no errors"
exit "$status"
