#!/usr/bin/env bash
# Builds the engine and runs the whole test suite.
#   tools/test.sh                       Release build in build/
#   tools/test.sh DIR [CMAKE OPTIONS]   another build directory and options,
#                                       e.g. tools/test.sh build-asan -DTAVRILO_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$dir" "$@"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
