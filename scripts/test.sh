#!/usr/bin/env bash
# Builds everything in Release and runs the whole test suite, end-to-end runs
# of both programs included. A quick local run can skip those with
#   ctest --preset release -LE e2e
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release -j "$(nproc)" "$@"
