#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds tavrilo.exe with mingw-w64, profile-guided (the instrumented
# engine is trained under Wine, as for the zip), and runs the Windows session
# tests under Wine: the session table (tests/session/cases.txt) and the cases
# that only Windows has. Installs nothing: needs g++-mingw-w64-x86-64, wine
# and script (util-linux).
#   tools/test_windows.sh [DIR]   build directory, build-windows by default
# TAVRILO_WINE_ENGINE=PATH tests another tavrilo.exe (a Windows path with
# forward slashes, such as Z:/tmp/tavrilo.exe); TAVRILO_WINDOWS_PGO=OFF
# builds without the profile.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

# A fresh Wine prefix of our own, for the training and the tests, removed
# afterwards.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tavrilo-wine.XXXXXX")
export WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
echo "Initialising Wine in $WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DTAVRILO_WERROR=ON \
  -DTAVRILO_PGO="${TAVRILO_WINDOWS_PGO:-ON}"
cmake --build "$dir" -j "$jobs"

# Only system DLLs: the compiler's runtime is linked in.
dlls=$(x86_64-w64-mingw32-objdump -p "$dir/tavrilo.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "tavrilo.exe imports:" $dlls
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | winmm.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) echo "tavrilo.exe needs $dll, which Windows does not provide" >&2; exit 1 ;;
  esac
done

# Under a terminal, so that Wine gives the driver a console to type into
# (--console: that case must run); Wine's console control sequences are
# stripped from the report.
cd "$dir"
set +e
script -qec "wine ./wine_session_test.exe --console ${TAVRILO_WINE_ENGINE:-}" /dev/null </dev/null |
  sed -e 's/\x1b\[K\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r$//'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] && echo "Windows tests passed" || echo "Windows tests FAILED (status $status)" >&2
exit "$status"
