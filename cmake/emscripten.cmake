# SPDX-License-Identifier: GPL-3.0-or-later
# WebAssembly build with Debian's emscripten (apt-get install emscripten):
#   cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake && cmake --build build-wasm
# gives build-wasm/tavrilo.js and build-wasm/tavrilo.wasm. This file takes
# emscripten's own toolchain file from beside the emcc on the PATH.
find_program(TAVRILO_EMCC emcc REQUIRED)
get_filename_component(TAVRILO_EMCC_REAL "${TAVRILO_EMCC}" REALPATH)
get_filename_component(TAVRILO_EMSCRIPTEN_ROOT "${TAVRILO_EMCC_REAL}" DIRECTORY)
include("${TAVRILO_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

# emcc runs JavaScript tools under Node at the link; Debian's emscripten finds
# their modules (acorn) only where NODE_PATH names Debian's Node modules.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()
