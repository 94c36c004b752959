#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists the data at namespace scope that the search, book and uci libraries
# can change (nm types B, b, D and d, without the compiler's own symbols)
# and fails when there is any in search/ or book/, or more than one in uci/:
# their state belongs to the objects that own it. Needs a build without
# link-time optimisation, whose libraries hold machine code.
#   tools/check_state.sh BUILD_DIR
set -euo pipefail
dir=${1:?usage: tools/check_state.sh BUILD_DIR}
status=0
for limit in search:0 book:0 uci:1; do
  lib=${limit%%:*}
  allowed=${limit##*:}
  archive="$dir/$lib/lib$lib.a"
  [ -f "$archive" ] || { echo "no $archive" >&2; exit 2; }
  # Guard variables, virtual tables and type information, names of the
  # implementation (__...) and local labels are the compiler's.
  symbols=$(nm -C "$archive" | awk '$2 ~ /^[BbDd]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
            grep -v -e '^guard variable' -e '^vtable for' -e '^typeinfo' -e '^VTT for' -e '^construction vtable' \
              -e '^__' -e '^\.L' -e '^_GLOBAL_' || true)
  count=$(printf '%s' "$symbols" | grep -c . || true)
  echo "$lib: $count mutable namespace-scope data symbols (at most $allowed)"
  [ -n "$symbols" ] && printf '%s\n' "$symbols" | sed 's/^/  /'
  [ "$count" -le "$allowed" ] || status=1
done
exit $status
