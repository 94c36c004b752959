#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the README and doc/*.md say what the engine does.

    tools/check_docs.py commands --engine BUILD/tavrilo
    tools/check_docs.py options --engine BUILD/tavrilo
    tools/check_docs.py links

commands: every fenced ```sh or ```console block of the README and of
doc/*.md holds commands a reader would type. Each is run, unless the
paragraph right after its block says "Not run by the tests" with a reason
(for a build, an installation, a match of minutes); a command that is
neither run nor so listed fails, and so does one that ends with a status
other than 0, takes more than a minute, or (in a console block, where
"$ " starts a command and the lines under it are its output, a line
"..." for any lines and "..." within a line for any text) leaves out a line shown under it. The commands run in a fresh
temporary directory in which build/ is the engine's build directory, with
tests/, web/, doc/ and uci/ taken from the source tree, the scripts of
tools/ run from the tree, and the engine on the path as "tavrilo". Commands that build, install or fetch are never
run: without the note they fail at once. The README's quick start must
start with the two set-up commands.

options: the README's table of options (the header row starts with
"| Option | Type | Default | Range |") against the engine's answer to
"uci": the same names, each with the same type, default, minimum and
maximum; an option missing from either side fails.

links: every relative link of the documents leads to a file of the tree,
and to one of its headings where it names an anchor.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SETUP_COMMANDS = [
    "cmake -S . -B build && cmake --build build -j 2 && ./build/tavrilo",
    "tools/test.sh",
]
NOT_RUN = re.compile(r"\bnot run by the tests\b\s*(?::|,|;|\(|because|since|as)\s*(\S+(?:\s+\S+){2,})",
                     re.IGNORECASE)
# The first word of a command (after "VAR=value" words and "(") that the
# test never runs: builds, installations, downloads, servers.
NEVER_RUN = {"cmake", "make", "cpack", "sudo", "apt-get", "apt", "dpkg", "npm", "wget", "curl", "git",
             "wine", "man"}
NEVER_RUN_SCRIPTS = {"tools/test.sh", "tools/test_web.sh", "tools/test_windows.sh", "tools/build_pgo.sh",
                     "tools/check_packages.sh", "tools/fuzz.sh", "web/serve.py"}
COMMAND_TIMEOUT = 60
TREE_DIRS = ("tools", "tests", "web", "doc", "uci")


def documents(root):
    return [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "doc", "*.md")))


class Block:
    def __init__(self, path, line, kind, lines, note):
        self.path, self.line, self.kind, self.lines, self.note = path, line, kind, lines, note

    def where(self):
        return "%s:%d" % (os.path.relpath(self.path, ROOT), self.line)


def fenced_blocks(path):
    """The ```sh and ```console blocks of a Markdown file, each with the
    paragraph that follows it."""
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    blocks = []
    i = 0
    while i < len(text):
        m = re.match(r"^```\s*(\S*)", text[i])
        if not m:
            i += 1
            continue
        kind, start = m.group(1), i + 1
        i += 1
        body = []
        while i < len(text) and not text[i].startswith("```"):
            body.append(text[i])
            i += 1
        i += 1
        j = i
        while j < len(text) and not text[j].strip():
            j += 1
        note = []
        while j < len(text) and text[j].strip() and not text[j].startswith("```"):
            note.append(text[j])
            j += 1
        if kind in ("sh", "console"):
            blocks.append(Block(path, start, kind, body, " ".join(note)))
    return blocks


def joined(lines):
    """Lines with their backslash continuations joined."""
    out = []
    pending = ""
    for line in lines:
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        out.append(pending + line)
        pending = ""
    if pending:
        out.append(pending)
    return out


def commands_of(block):
    """(command, expected output lines) pairs of a block."""
    if block.kind == "sh":
        return [(line.strip(), None) for line in joined(block.lines) if line.strip()]
    pairs = []
    for line in joined(block.lines):
        if line.startswith("$ "):
            pairs.append((line[2:].strip(), []))
        elif pairs:
            pairs[-1][1].append(line)
        elif line.strip():
            raise ValueError("%s: output before the first \"$ \" command" % block.where())
    return pairs


def refused(command):
    """Why the test will not run the command, or None."""
    for part in re.split(r"&&|\|\||;|\|", command):
        words = part.replace("(", " ").split()
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            words.pop(0)
        if words and words[0] in ("python3", "node", "bash"):
            words.pop(0)
        if not words:
            continue
        if words[0] in NEVER_RUN or words[0] in NEVER_RUN_SCRIPTS:
            return "it starts %s, which builds, installs or fetches" % words[0]
    return None


def output_matches(expected, output):
    """Whether the lines expected (with "..." for any lines) stand in
    output in this order; the first line missing, or None."""
    lines = [line.rstrip("\r") for line in output.split("\n")]
    pos = 0
    for want in expected:
        if want.strip() == "...":
            continue
        pattern = re.compile(".*".join(re.escape(part) for part in want.split("...")) + "$")
        while pos < len(lines) and not pattern.match(lines[pos]):
            pos += 1
        if pos == len(lines):
            return want
        pos += 1
    return None


def run_commands(engine):
    failures = []
    ran = listed = 0
    engine = os.path.abspath(engine)
    build_dir = os.path.dirname(engine)
    readme_blocks = fenced_blocks(os.path.join(ROOT, "README.md"))
    first = [b.lines[0].strip() if len(b.lines) == 1 else b.lines for b in readme_blocks[:2]]
    if first != SETUP_COMMANDS:
        failures.append("README.md: the first two commands are %r, not the set-up commands %r"
                        % (first, SETUP_COMMANDS))
    with tempfile.TemporaryDirectory(prefix="tavrilo-docs-") as work:
        os.symlink(build_dir, os.path.join(work, "build"))
        for name in TREE_DIRS:
            os.symlink(os.path.join(ROOT, name), os.path.join(work, name))
        bin_dir = os.path.join(work, ".bin")
        os.mkdir(bin_dir)
        os.symlink(engine, os.path.join(bin_dir, "tavrilo"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C.UTF-8")
        for path in documents(ROOT):
            for block in fenced_blocks(path):
                try:
                    pairs = commands_of(block)
                except ValueError as e:
                    failures.append(str(e))
                    continue
                if NOT_RUN.search(block.note):
                    listed += len(pairs)
                    print("listed as not run: %s: %s" % (block.where(), "; ".join(c for c, _ in pairs)))
                    continue
                for command, expected in pairs:
                    reason = refused(command)
                    if reason:
                        failures.append("%s: `%s` is not run (%s) and its block is not followed by "
                                        "\"Not run by the tests: REASON\"" % (block.where(), command, reason))
                        continue
                    failures.extend(run_one(block, command, expected, work, env))
                    ran += 1
    print("%d commands run, %d listed as not run" % (ran, listed))
    return failures


def run_one(block, command, expected, work, env):
    # Each command in a shell of its own, as a reader would start it from
    # the top of the tree; the scripts of tools/ are named by their place in
    # the source tree, so that they find the tree's files beside them.
    scratch = tempfile.mkdtemp(prefix="run-", dir=work)
    for name in ("build",) + TREE_DIRS:
        os.symlink(os.path.join(work, name), os.path.join(scratch, name))
    script = re.sub(r"(?<![\w./-])(?:\./)?tools/", lambda m: os.path.join(ROOT, "tools") + "/", command)
    try:
        done = subprocess.run(["bash", "-o", "pipefail", "-c", script], cwd=scratch, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=COMMAND_TIMEOUT, text=True, errors="replace")
    except subprocess.TimeoutExpired:
        return ["%s: `%s` took more than %d s" % (block.where(), command, COMMAND_TIMEOUT)]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("ran (status %d): %s" % (done.returncode, command))
    if done.returncode != 0:
        return ["%s: `%s` ended with status %d:\n%s%s" % (block.where(), command, done.returncode,
                                                         done.stdout[-2000:], done.stderr[-2000:])]
    if expected:
        missing = output_matches(expected, done.stdout)
        if missing is not None:
            return ["%s: `%s` wrote no line %r where the document shows it; it wrote:\n%s"
                    % (block.where(), command, missing, done.stdout[-3000:])]
    return []


UCI_OPTION = re.compile(r"^option name (.+?) type (\w+)(?: default (.*?))?(?: min (-?\d+) max (-?\d+))?$")


def engine_options(engine):
    done = subprocess.run([engine], input="uci\nquit\n", stdout=subprocess.PIPE, text=True, timeout=60)
    options = {}
    for line in done.stdout.splitlines():
        m = UCI_OPTION.match(line.rstrip("\r"))
        if m:
            name, kind, default, low, high = m.groups()
            options[name] = (kind, default or "", low or "", high or "")
    return options


def cell(text):
    return text.strip().strip("`").strip()


def readme_options():
    """The rows of the README's options table: name -> (type, default, min, max)."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next((i for i, line in enumerate(lines)
                  if re.match(r"^\|\s*Option\s*\|\s*Type\s*\|\s*Default\s*\|\s*Range\s*\|", line)), None)
    if start is None:
        raise ValueError("README.md has no options table (a header row \"| Option | Type | Default | Range |\")")
    rows = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell(c) for c in line.strip().strip("|").split("|")]
        name = re.sub(r"^\[(.*)\]\(.*\)$", r"\1", cells[0]).strip("`")
        kind, default, span = cells[1], cells[2], cells[3]
        if default in ("", "—", "-"):
            default = ""
        low = high = ""
        m = re.match(r"^(-?\d+) to (-?\d+)$", span)
        if m:
            low, high = m.groups()
        elif span not in ("", "—", "-"):
            raise ValueError("README.md: the range of %s reads %r, not \"LOW to HIGH\" or \"—\"" % (name, span))
        if name in rows:
            raise ValueError("README.md: the options table has %s twice" % name)
        rows[name] = (kind, default, low, high)
    return rows


def compare_options(engine):
    try:
        table = readme_options()
    except ValueError as e:
        return [str(e)]
    answer = engine_options(engine)
    failures = []
    if not answer:
        failures.append("the engine announced no option")
    for name in answer:
        if name not in table:
            failures.append("the option %s of the uci answer is missing from the README's table" % name)
    fields = ("type", "default", "min", "max")
    for name, row in table.items():
        if name not in answer:
            failures.append("the README's table has %s, which the uci answer does not announce" % name)
            continue
        for field, documented, announced in zip(fields, row, answer[name]):
            if documented != announced:
                failures.append("%s: the README says %s %r, the uci answer %r" % (name, field, documented, announced))
    print("options: %d in the README's table, %d in the uci answer" % (len(table), len(answer)))
    return failures


def anchor_of(heading):
    """The anchor that GitHub gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower().replace("`", ""))
    return text.replace(" ", "-")


def check_links():
    """Every relative link of the documents leads to a file of the tree,
    and to a heading of it where it names one."""
    failures = []
    count = 0
    for path in documents(ROOT):
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"^```.*?^```", "", f.read(), flags=re.S | re.M)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"^[a-z]+:", target):
                continue
            count += 1
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.isfile(linked):
                failures.append("%s: the link %s leads to no file" % (os.path.relpath(path, ROOT), target))
                continue
            if anchor:
                with open(linked, encoding="utf-8") as f:
                    body = re.sub(r"^```.*?^```", "", f.read(), flags=re.S | re.M)
                anchors = {anchor_of(h) for h in re.findall(r"^#+ (.*)$", body, flags=re.M)}
                if anchor not in anchors:
                    failures.append("%s: the link %s names no heading of %s"
                                    % (os.path.relpath(path, ROOT), target, os.path.relpath(linked, ROOT)))
    print("links: %d relative links checked" % count)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("check", choices=("commands", "options", "links"))
    parser.add_argument("--engine")
    args = parser.parse_args()
    if args.check != "links" and not args.engine:
        parser.error("%s needs --engine" % args.check)
    if args.check == "commands":
        failures = run_commands(args.engine)
    elif args.check == "options":
        failures = compare_options(args.engine)
    else:
        failures = check_links()
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
