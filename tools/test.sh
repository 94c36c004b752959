#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the engine and runs the whole test suite.
#   tools/test.sh                       Release build in build/
#   tools/test.sh DIR [CMAKE OPTIONS]   another build directory and options,
#                                       e.g. tools/test.sh build-asan -DTAVRILO_SANITIZE=ON
# Tests labelled "slow" (deep perft) run only with TAVRILO_SLOW=1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$dir" "$@"
cmake --build "$dir" -j "$jobs"
if [ "${TAVRILO_SLOW:-0}" = 1 ]; then
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
else
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE slow
fi
