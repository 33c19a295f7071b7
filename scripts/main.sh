#!/usr/bin/env bash
# The main job: build in Release, make the reference data, run both benchmarks.
# The work folder is ./work (or $BRIMSELS_WORK).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target brimsels_pourtimer brimsels_gulptimer

work="${BRIMSELS_WORK:-$root/work}"
mkdir -p "$work"
cd "$work"

# The reference data, made independently of the library: 22,000 passes of the
# numbers 1 to 1000, each followed by CR LF (107,646,000 bytes).
if [ ! -f correct_file.txt ]; then
  echo "Making $work/correct_file.txt ..."
  awk 'BEGIN { ORS = "\r\n"; for (p = 0; p < 22000; p++) for (i = 1; i <= 1000; i++) print i }' \
    > correct_file.txt.part
  mv correct_file.txt.part correct_file.txt
fi

for prog in pourtimer gulptimer; do
  exe="$root/build/release/apps/$prog"
  if [ -x "$exe" ]; then
    "$exe" -nowait
    echo
  else
    echo "$prog is missing: it has not been built yet."
  fi
done
