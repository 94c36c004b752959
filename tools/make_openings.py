#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes a balanced opening set for tools/selfplay.py --openings.

Each line is a short move list from the start position: at every ply Debian's
stockfish (full strength, one thread) lists its best few moves at a fixed
depth, and one of those within --spread centipawns of the best is drawn at
random, so the lines are moves that strong players make.  A finished line is
kept only when stockfish at --check-depth scores it within +-max-cp for the
side to move, and only once.  The draw is seeded, so the same arguments give
the same file.

Usage:
  tools/make_openings.py [--count N] [--plies LO-HI] [--seed S] [--out FILE]

Example (the committed tools/openings_balanced.txt):
  tools/make_openings.py --count 150 --plies 6-8 --seed 19 --out tools/openings_balanced.txt
"""
import argparse
import random
import re
import subprocess
import sys


class Stockfish:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 16")

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def wait(self, word):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                sys.exit("stockfish ended")
            lines.append(line.strip())
            if line.startswith(word):
                return lines

    def analyse(self, moves, depth, multipv):
        """[(cp for the side to move, first move)] of the best multipv lines."""
        self.send("setoption name MultiPV value %d" % multipv)
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("go depth %d" % depth)
        best = {}
        for line in self.wait("bestmove"):
            m = re.search(r" depth (\d+) .*multipv (\d+) score (cp|mate) (-?\d+) .* pv (\S+)", line)
            if m and int(m.group(1)) == depth:
                cp = int(m.group(4)) if m.group(3) == "cp" else (100000 if int(m.group(4)) > 0 else -100000)
                best[int(m.group(2))] = (cp, m.group(5))
        return [best[k] for k in sorted(best)]

    def quit(self):
        self.send("quit")
        self.proc.wait(timeout=10)


def main():
    ap = argparse.ArgumentParser(description="Makes balanced short opening lines with stockfish.")
    ap.add_argument("--count", type=int, default=150)
    ap.add_argument("--plies", default="6-8", help="length range LO-HI of each line")
    ap.add_argument("--seed", type=int, default=19)
    ap.add_argument("--depth", type=int, default=10, help="depth of the move choice")
    ap.add_argument("--multipv", type=int, default=5, help="moves considered at each ply")
    ap.add_argument("--spread", type=int, default=40, help="centipawns below the best still drawn")
    ap.add_argument("--check-depth", type=int, default=16, help="depth of the final balance check")
    ap.add_argument("--max-cp", type=int, default=60, help="largest score kept, either side")
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--out", default="-")
    a = ap.parse_args()
    lo, hi = (int(x) for x in a.plies.split("-"))
    rng = random.Random(a.seed)
    sf = Stockfish(a.stockfish)
    kept, seen, tried = [], set(), 0
    while len(kept) < a.count and tried < a.count * 20:
        tried += 1
        moves = []
        for _ in range(rng.randint(lo, hi)):
            lines = sf.analyse(moves, a.depth, a.multipv)
            if not lines:
                break
            top = lines[0][0]
            moves.append(rng.choice([m for cp, m in lines if cp >= top - a.spread]))
        key = " ".join(moves)
        if key in seen or len(moves) < lo:
            continue
        seen.add(key)
        check = sf.analyse(moves, a.check_depth, 1)
        if check and abs(check[0][0]) <= a.max_cp:
            kept.append((key, check[0][0] if len(moves) % 2 == 0 else -check[0][0]))
            print("%d/%d %s (%+d cp for White)" % (len(kept), a.count, key, kept[-1][1]), file=sys.stderr)
    sf.quit()
    out = sys.stdout if a.out == "-" else open(a.out, "w")
    out.write("# Balanced openings for tools/selfplay.py --openings, made by\n"
              "# tools/make_openings.py --count %d --plies %s --seed %d (stockfish depth %d, best %d moves\n"
              "# within %d cp; kept when depth %d scores the line within +-%d cp). Each line is\n"
              "# played twice, colours reversed; the comment is stockfish's score for White.\n"
              % (a.count, a.plies, a.seed, a.depth, a.multipv, a.spread, a.check_depth, a.max_cp))
    for key, cp in kept:
        out.write("%s  # %+d\n" % (key, cp))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
