#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS seconds, starting
# from the committed seed corpus in tests/fuzz/corpus. A crash, a sanitizer
# report or a broken invariant stops the run with a non-zero status and
# leaves the input in the build directory.
#   tools/fuzz.sh [SECONDS]      default 60 seconds per target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=${FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRILO_FUZZ=ON -DTAVRILO_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target FuzzCommands FuzzFenMoves FuzzParsers FuzzBook
for pair in commands:FuzzCommands fen_moves:FuzzFenMoves parsers:FuzzParsers book:FuzzBook; do
  corpus=tests/fuzz/corpus/${pair%%:*}
  target=${pair##*:}
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/
  echo "== $target, $seconds s"
  set +e
  "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$dir/$target-" "$work" > "$dir/$target.log" 2>&1
  status=$?
  set -e
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|ERROR|SUMMARY' "$dir/$target.log" || true
  rm -rf "$work"
  if [ "$status" -ne 0 ]; then
    echo "$target failed (status $status); the input is in $dir/"
    exit 1
  fi
done
