#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a profile-guided Release binary with g++: an instrumented build
# plays the bench and a perft, and the same directory is then built again
# from the profile they left. The search is the same tree as the plain
# build's; only the machine code is laid out for the paths the bench takes.
#   tools/build_pgo.sh [DIR]     default build-pgo; the engine is DIR/tavrilo
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-pgo}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
mkdir -p "$dir"
profile=$(cd "$dir" && pwd)/profile
rm -rf "$profile"

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVRILO_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-generate -fprofile-update=single -fprofile-dir=$profile"
cmake --build "$dir" -j "$jobs"
"$dir/tavrilo" bench > /dev/null
printf 'position startpos\ngo perft 5\nquit\n' | "$dir/tavrilo" > /dev/null

cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="-fprofile-use -fprofile-partial-training -fprofile-dir=$profile"
cmake --build "$dir" -j "$jobs"
"$dir/tavrilo" bench | tail -1
