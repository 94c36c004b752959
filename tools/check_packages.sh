#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks what users and testers get: the installation, the Debian package,
# the Windows zip and the makefile. CI runs every step; each runs alone too.
#   tools/check_packages.sh install [DIR]  cmake --install of a Release build (DIR, build by
#                                          default) into scratch prefixes, in both layouts
#   tools/check_packages.sh deb [DIR]      cpack -G DEB of a profile-guided build; its fields
#                                          and files, the installed engine's bench signature
#                                          (after dpkg-deb -x, and after dpkg -i when run as
#                                          root) and its profile, lintian
#   tools/check_packages.sh zip [DIR]      cpack -G ZIP in a profile-guided mingw-w64 build
#                                          (build-windows by default, trained under Wine); its
#                                          file list, licence text and profile
#   tools/check_packages.sh make           make EXE=... in a fresh clone of HEAD; the bench
#                                          signature, also with four copies running at once;
#                                          make profile-build with g++ and with clang++
# A DIR that does not exist yet is configured here, profile-guided for deb
# and zip; one that does must have been configured with -DTAVRILO_PGO=ON for
# them.
# The expected signature is that of the newest commit message with a
# "Bench: N" line, or TAVRILO_BENCH when set. Needs dpkg-dev, lintian and
# man-db for deb, g++-mingw-w64-x86-64 for zip.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
step=${1:?usage: tools/check_packages.sh install|deb|zip|make [DIR]}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
version=$(sed -n 's/^project(tavrilo VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrilo-packages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

expected_bench() {
  if [ -n "${TAVRILO_BENCH:-}" ]; then
    echo "$TAVRILO_BENCH"
  else
    git log -1 --grep='^Bench: [0-9]' --format=%B | sed -n 's/^Bench: \([0-9][0-9]*\)$/\1/p' | tail -n 1
  fi
}

# The node total of "ENGINE bench", checked against the expected signature.
check_bench() {
  local engine=$1 expected nodes
  expected=$(expected_bench)
  [ -n "$expected" ] || fail "no Bench: line in the commit messages; set TAVRILO_BENCH"
  nodes=$("$engine" bench | tail -n 1 | cut -d' ' -f1)
  echo "bench of $engine: $nodes (expected $expected)"
  [ "$nodes" = "$expected" ] || fail "$engine bench gives $nodes, not $expected"
}

# The files under a directory, relative to it, sorted.
files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# The README's documents as an installation holds them under folder $1.
documents() { local f; for f in doc/*.md; do echo "$1/${f#doc/}"; done; }

expect_files() {
  local what=$1 actual=$2 expected
  expected=$(printf '%s\n' "${@:3}" | LC_ALL=C sort)
  if [ "$actual" != "$expected" ]; then
    printf 'files of %s:\n%s\nexpected:\n%s\n' "$what" "$actual" "$expected" >&2
    fail "$what holds other files than expected"
  fi
  echo "$what: $(echo "$actual" | tr '\n' ' ')"
}

release_build() {
  local dir=$1
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${@:2}" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
}

# The engine a package carries was compiled from its training's profile: its
# --version says so (the text is in the executable, so a Windows one is read
# without running it).
check_profile() {
  local what=$1 engine=$2
  grep -aq ', profile-guided' "$engine" ||
    fail "$what is not profile-guided: configure its build with -DTAVRILO_PGO=ON"
  echo "$what: profile-guided"
}

case "$step" in
install)
  dir=${2:-build}
  release_build "$dir"
  cmake --install "$dir" --prefix "$scratch/plain" >/dev/null
  expect_files "cmake --install" "$(files_under "$scratch/plain")" \
    bin/tavrilo share/man/man6/tavrilo.6 share/doc/tavrilo/README.md share/doc/tavrilo/COPYING share/doc/tavrilo/CHANGELOG.md \
    $(documents share/doc/tavrilo/doc)
  # The rules of the Debian layout (-DTAVRILO_DEBIAN_LAYOUT=ON) are those of
  # the component the package is made of.
  cmake --install "$dir" --component debian --prefix "$scratch/debian" >/dev/null
  expect_files "the Debian layout" "$(files_under "$scratch/debian")" \
    games/tavrilo share/man/man6/tavrilo.6.gz share/doc/tavrilo/README.md share/doc/tavrilo/copyright \
    share/doc/tavrilo/changelog.gz $(documents share/doc/tavrilo/doc)
  [ "$("$scratch/plain/bin/tavrilo" --version | head -n 1)" = "Tavrilo $version" ] || fail "installed --version"
  ;;

deb)
  dir=${2:-build}
  release_build "$dir" -DTAVRILO_PGO=ON
  rm -f "$dir"/tavrilo_*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
  deb=$dir/tavrilo_${version}_amd64.deb
  [ -f "$deb" ] || fail "cpack made no $deb: $(ls "$dir"/*.deb 2>/dev/null)"
  for field in Package:tavrilo Version:"$version" Architecture:amd64 Section:games; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "$deb: ${field%%:*} is '$value', not '${field#*:}'"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$deb: Depends: $depends"
  [[ "$depends" == *libc6* ]] || fail "dpkg-shlibdeps found no libc6 dependency"
  dpkg-deb -x "$deb" "$scratch/root"
  expect_files "$deb" "$(files_under "$scratch/root")" \
    usr/games/tavrilo usr/share/man/man6/tavrilo.6.gz usr/share/doc/tavrilo/README.md \
    usr/share/doc/tavrilo/copyright usr/share/doc/tavrilo/changelog.gz $(documents usr/share/doc/tavrilo/doc)
  check_bench "$scratch/root/usr/games/tavrilo"
  check_profile "$deb" "$scratch/root/usr/games/tavrilo"
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$scratch/root/usr/share/man/man6/tavrilo.6.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
  if [ "$(id -u)" = 0 ]; then
    if dpkg -s tavrilo >/dev/null 2>&1; then
      echo "dpkg -i skipped: a package tavrilo is installed already"
    else
      dpkg -i "$deb" >/dev/null
      check_bench /usr/games/tavrilo
      dpkg -r tavrilo >/dev/null
      [ ! -e /usr/games/tavrilo ] || fail "dpkg -r left /usr/games/tavrilo"
      echo "dpkg -i and dpkg -r: done"
    fi
  fi
  status=0
  report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
  grep -v '^running with root privileges' <<<"$report" || true
  [ "$status" = 0 ] || fail "lintian reports errors or warnings on $deb"
  echo "lintian: no error or warning"
  ;;

zip)
  dir=${2:-build-windows}
  [ -f "$dir/CMakeCache.txt" ] ||
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DTAVRILO_PGO=ON >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  rm -f "$dir"/tavrilo-*.zip
  (cd "$dir" && cpack -G ZIP >/dev/null)
  zip=$dir/tavrilo-$version-windows-x86_64.zip
  [ -f "$zip" ] || fail "cpack made no $zip"
  (cd "$scratch" && cmake -E tar xf "$source_dir/$zip")
  top=tavrilo-$version-windows-x86_64
  expect_files "$zip" "$(files_under "$scratch")" \
    "$top/tavrilo.exe" "$top/README.txt" "$top/COPYING.txt" "$top/LICENSE.txt" "$top/CHANGELOG.txt" \
    $(documents "$top/doc")
  cmp -s "$scratch/$top/LICENSE.txt" /usr/share/common-licenses/GPL-3 || fail "LICENSE.txt is not the GPL-3 text"
  cmp -s "$scratch/$top/README.txt" README.md || fail "README.txt is not the README"
  check_profile "$zip" "$scratch/$top/tavrilo.exe"
  ;;

make)
  git clone -q --no-local "$source_dir" "$scratch/clone"
  make -C "$scratch/clone" -j "$jobs" EXE=tavrilo-openbench >/dev/null
  engine=$scratch/clone/tavrilo-openbench
  check_bench "$engine"
  # OpenBench runs several benches at once on one machine.
  for i in 1 2 3 4; do "$engine" bench >"$scratch/bench.$i" & done
  wait
  for i in 2 3 4; do
    cmp -s <(grep '^Position' "$scratch/bench.1") <(grep '^Position' "$scratch/bench.$i") ||
      fail "benches run at once differ"
  done
  echo "four benches at once: $(tail -n 1 "$scratch/bench.1" | cut -d' ' -f1) nodes each, every position alike"
  # The profile-guided build of each compiler: the same signature.
  for cxx in g++ clang++; do
    start=$SECONDS
    make -C "$scratch/clone" -j "$jobs" profile-build CXX="$cxx" EXE="tavrilo-pgo-$cxx" >/dev/null
    echo "make profile-build CXX=$cxx: $((SECONDS - start)) s"
    check_bench "$scratch/clone/tavrilo-pgo-$cxx"
    check_profile "make profile-build CXX=$cxx" "$scratch/clone/tavrilo-pgo-$cxx"
  done
  ;;

*)
  fail "unknown step $step"
  ;;
esac
echo "$step: passed"
