#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that two builds search the same trees: seeded sessions, line by line.

  python3 tools/same_tree.py BASE NEW [NEW ...] [--seeds 1,77,20261222]

Each session starts the engine with --seed N and sends the same commands
(the bench positions and the positions of a game to fixed depths, a node
limit, MultiPV 3, a strength level, a small hash, the test book), one
thread; the output of every NEW binary must equal BASE's byte for byte once
the figures that follow the clock (nps, time, hashfull) are masked and the
reports written by the clock (info nodes ... during a search) left out; every
scored line, with its node count, and every search's final count are kept. Use it
after a change that is meant to leave the search as it was, e.g. against a
build of the commit before it, and for a profile-guided or another
compiler's build against the plain one. Exits 1 at the first difference.
"""

import argparse
import difflib
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from bench_compare import Uci, bench_positions  # noqa: E402

# A game's moves, each prefix a position of its own.
GAME = ("e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3 f8e7 d1d2 e8g8 e1c1 b8d7 "
        "g2g4 b7b5 g4g5 b5b4 c3e2 f6e8 f3f4 a6a5 f4f5 a5a4 b3d4 e5d4 e2d4 b4b3 c1b1 b3c2 d4c2 e6b3 a2b3 a4b3 "
        "c2a3 d7e5 h2h4 a8a3 b2a3 d8a5 d2a5").split()

CLOCK = re.compile(r"\b(nps|time|hashfull) \d+")


def commands(seed_index):
    lines = ["uci", "setoption name Hash value 32", "isready"]
    for k, position in enumerate(bench_positions()):
        lines += [position, "go depth %d" % (8 if k % 3 else 9)]
    lines += ["ucinewgame"]
    for plies in range(6, len(GAME) + 1, 4):
        lines += ["position startpos moves " + " ".join(GAME[:plies]), "go depth 8"]
    lines += ["position startpos", "go nodes 300000"]
    lines += ["setoption name MultiPV value 3", "position startpos moves " + " ".join(GAME[:12]), "go depth 8",
              "setoption name MultiPV value 1"]
    lines += ["setoption name Clear Hash", "position startpos moves " + " ".join(GAME[:20]), "go depth 10"]
    # A level draws its node budgets from the seed.
    lines += ["setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value %d" % (1400 + 100 * seed_index)]
    for plies in range(0, 24, 3):
        lines += ["position startpos moves " + " ".join(GAME[:plies]), "go wtime 60000 btime 60000"]
    lines += ["setoption name UCI_LimitStrength value false"]
    # Book moves drawn from the seed.
    book = os.path.join(ROOT, "tests", "data", "book", "small.bin")
    lines += ["setoption name OwnBook value true", "setoption name Book File value " + book]
    for _ in range(6):
        lines += ["position startpos", "go depth 5", "position startpos moves e2e4", "go depth 5"]
    lines += ["isready", "quit"]
    return "\n".join(lines) + "\n"


def session(binary, seed, text):
    """The engine's output, each go answered before the next line is sent
    (a line that comes during a search, quit above all, would cut it short)."""
    engine = Uci([binary, "--seed", str(seed)])
    out = []
    for line in text.splitlines():
        engine.send(line)
        if line.startswith("go"):
            out += engine.until("bestmove")
        elif line == "isready":
            out += engine.until("readyok")
        elif line == "uci":
            out += engine.until("uciok")
        elif line == "quit":
            out += [rest.rstrip("\r\n") for rest in engine.proc.stdout]
            engine.proc.wait(timeout=60)
    # The reports a search writes by the clock (the node count now and then,
    # the root move it is on) are left out; the count that ends each search,
    # right before bestmove, is kept.
    kept = [line for k, line in enumerate(out)
            if not line.startswith("info nodes ") or (k + 1 < len(out) and out[k + 1].startswith("bestmove"))]
    return [CLOCK.sub(r"\1 *", line) for line in kept]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("base")
    ap.add_argument("new", nargs="+")
    ap.add_argument("--seeds", default="1,77,20261222")
    args = ap.parse_args()
    for i, seed in enumerate(int(s) for s in args.seeds.split(",")):
        text = commands(i)
        expected = session(args.base, seed, text)
        for binary in args.new:
            got = session(binary, seed, text)
            if got != expected:
                print("seed %d: %s differs from %s:" % (seed, binary, args.base))
                sys.stdout.writelines(line + "\n" for line in
                                      list(difflib.unified_diff(expected, got, lineterm=""))[:40])
                return 1
        searches = sum(1 for line in expected if line.startswith("bestmove"))
        print("seed %d: %d lines, %d searches alike in %d binaries" % (seed, len(expected), searches,
                                                                       1 + len(args.new)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
