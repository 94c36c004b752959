#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the WebAssembly engine and the web page and runs their tests: the
# engine under Node (ctest in the WebAssembly build: the cases of the session
# table, tests/session/cases.txt, that it can run, with stop, isready and
# ponderhit reaching a search in a worker thread; seeded searches line for
# line against a native build), then the page in headless Chromium
# (web/tests/page.test.js), and the npm package (web/package): its tarball
# installed offline into a new project, under Node and in a plain page in
# Chromium (web/tests/package.test.js).
#   tools/test_web.sh [DIR] [NATIVE]   build directory (build-wasm) and the
#                                      native binary to compare with (build/tavrilo)
# Installs only web/node_modules (npm ci); needs emscripten, chromium, node
# and npm (apt-get install emscripten chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-wasm}
native=${2:-build/tavrilo}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
if [ ! -x "$native" ]; then
  echo "no native binary at $native to compare with: build one first (cmake -S . -B build && cmake --build build)" >&2
  exit 1
fi

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release -DTAVRILO_WERROR=ON \
  -DTAVRILO_NATIVE_ENGINE="$(realpath "$native")"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure

(cd web && npm ci --no-audit --no-fund)
node web/build.js --wasm "$dir"
# One file after another: the package's searches would slow the page's.
TAVRILO_NATIVE_ENGINE="$(realpath "$native")" node --test --test-concurrency=1 web/tests/
