#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence line "SPDX-License-Identifier: GPL-3.0-or-later" at the top
# of every source file that lacks it, in the file's own comment syntax: the
# first line, or the second after a "#!" line. Files that have it are left
# as they are, so the script can run again after any merge.
#   tools/add_spdx.sh           adds the line where it is missing
#   tools/add_spdx.sh --check   only lists the files without it; status 1 if any
# Source files: the tracked files (all files outside build directories when
# there is no git checkout) that are C++, CMake, make, shell, Python,
# JavaScript or roff sources, and any other file that starts with "#!".
# The whole script is one block, which bash reads before it runs any of it,
# since the script may rewrite its own file.
{
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = --check ] && check=1

tag="SPDX-License-Identifier: GPL-3.0-or-later"

# The comment that starts a line of the file, or nothing for a file that is
# not a source file.
comment_of() {
  case "$1" in
    *.cpp | *.cc | *.c | *.h | *.hpp | *.js | *.mjs | *.ts) echo "//" ;;
    *CMakeLists.txt | *.cmake | *.cmake.in | *makefile | *Makefile | *.mk | *.sh | *.py) echo "#" ;;
    *.[1-9] | *.[1-9].in) echo '.\"' ;;
    *) if [ "$(head -c 2 "$1")" = "#!" ]; then echo "#"; fi ;;
  esac
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_files() { git ls-files -z; }
else
  list_files() { find . -path './build*' -prune -o -path './.git' -prune -o -type f -print0 | sed -z 's|^\./||'; }
fi

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  comment=$(comment_of "$file")
  [ -n "$comment" ] || continue
  line="$comment $tag"
  if [ "$(head -c 2 "$file")" = "#!" ]; then
    at=2
  else
    at=1
  fi
  [ "$(sed -n "${at}p" "$file")" = "$line" ] && continue
  missing=$((missing + 1))
  if [ "$check" = 1 ]; then
    echo "no licence line: $file"
    continue
  fi
  # Rewritten in place, so that the file keeps its mode.
  new=$(mktemp)
  if [ "$at" = 2 ]; then
    { head -n 1 "$file"; printf '%s\n' "$line"; tail -n +2 "$file"; } >"$new"
  else
    { printf '%s\n' "$line"; cat "$file"; } >"$new"
  fi
  cat "$new" >"$file"
  rm -f "$new"
  echo "added: $file"
done < <(list_files)

if [ "$check" = 1 ] && [ "$missing" -gt 0 ]; then
  echo "$missing source files lack the line \"$tag\"; tools/add_spdx.sh adds it" >&2
  exit 1
fi
exit 0
}
