#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A profile-guided Release build (-DTAVRILO_PGO=ON, cmake/ProfileGuided.cmake):
# an instrumented engine plays the bench and a few perfts, and the engine is
# then compiled from the profile they leave. The search is the same tree as
# the plain build's; only the machine code is laid out for the paths the
# training took.
#   tools/build_pgo.sh [DIR [CMAKE OPTIONS]]   default build-pgo; the engine is
#                                              DIR/tavrilo, e.g.
#   tools/build_pgo.sh build-pgo-clang -DCMAKE_CXX_COMPILER=clang++
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-pgo}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVRILO_TESTS=OFF -DTAVRILO_PGO=ON "$@"
cmake --build "$dir" -j "$jobs" --target tavrilo
"$dir/tavrilo" --version | tail -n 1
"$dir/tavrilo" bench | tail -n 1
