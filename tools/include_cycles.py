#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lists the pairs of modules that include each other.

A module is a header and its source, dir/Name.h and dir/Name.cpp (with the
platform variants dir/Name_posix.cpp and the like counted as Name's). Two
modules A and B include each other when A.h or A.cpp includes B.h while B.h
or B.cpp includes A.h. Longer loops through headers (A.h -> B.h -> C.h ->
A.h) are listed too, as the modules on them.

    tools/include_cycles.py [DIR ...]   default: the whole tree

Only the pairs with at least one module under one of the DIRs given are
listed. Exits with status 1 when a pair or a loop is found.
"""

import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")
SKIPPED_DIRS = {".git", "node_modules"}


def source_files():
    for top, dirs, files in os.walk(ROOT):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(top, name), ROOT).replace(os.sep, "/")


def module_of(path, headers):
    stem = path.rsplit(".", 1)[0]
    if stem + ".h" in headers:
        return stem
    # Console_posix.cpp is the POSIX half of Console.h.
    base, _, variant = stem.rpartition("_")
    if variant and base + ".h" in headers:
        return base
    return stem


def includes_of(path, files):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        text = f.read()
    found = []
    for name in INCLUDE.findall(text):
        if name in files:
            found.append(name)
    return found


def main(args):
    files = set(source_files())
    headers = {f for f in files if f.endswith(".h")}
    # Which module headers each module includes, and through which file.
    uses = {}
    header_graph = {}
    for path in sorted(files):
        module = module_of(path, headers)
        for target in includes_of(path, files):
            if not target.endswith(".h"):
                continue
            other = module_of(target, headers)
            if other != module:
                uses.setdefault(module, {}).setdefault(other, []).append(f"{path} -> {target}")
            if path.endswith(".h"):
                header_graph.setdefault(path, set()).add(target)

    wanted = [a.rstrip("/") + "/" for a in args] or [""]

    def listed(*modules):
        return any(m.startswith(w) for m in modules for w in wanted)

    found = 0
    for a in sorted(uses):
        for b in sorted(uses[a]):
            if a < b and a in uses.get(b, {}) and listed(a, b):
                found += 1
                print(f"{a} <-> {b}")
                for line in uses[a][b] + uses[b][a]:
                    print(f"    {line}")

    # Loops among the headers alone, which no include guard makes harmless.
    seen, stack, on_stack = set(), [], set()

    def visit(h):
        nonlocal found
        seen.add(h)
        stack.append(h)
        on_stack.add(h)
        for t in sorted(header_graph.get(h, ())):
            if t in on_stack:
                loop = stack[stack.index(t):]
                if listed(*(module_of(x, headers) for x in loop)):
                    found += 1
                    print("header loop: " + " -> ".join(loop + [t]))
            elif t not in seen:
                visit(t)
        stack.pop()
        on_stack.discard(h)

    for h in sorted(header_graph):
        if h not in seen:
            visit(h)

    if found == 0:
        print("no modules include each other")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
