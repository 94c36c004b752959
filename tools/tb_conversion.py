#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Won endings played out: Tavrilo with the Gaviota tables against Tavrilo
without them, from positions the tables call won for the side to move.

Each position is played twice, the winning side with the tables and the
defender without them, then the other way round. A game ends at mate (the
win converted), at stalemate, a bare-king draw, 100 plies without a capture
or pawn move (the fifty-move rule: a lost win) or when the defender mates.
The positions are drawn with a fixed seed: random legal placements of the
material that the engine with the tables answers with a mate for the side
to move. Exits with 1 when the side with the tables loses a win.

  tools/tb_conversion.py --engine build/tavrilo --material kpk --positions 300 --movetime 100
  tools/tb_conversion.py --material kpk,krk --positions 12 --movetime 20   (a short match)
"""
import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from selfplay import Board  # noqa: E402

TABLES = "/usr/share/gaviotatb/gtb4"


class Engine:
    def __init__(self, path, tables):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        if tables:
            self.send("setoption name GaviotaTbPath value " + tables)
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines

    def go(self, fen, moves, go):
        self.send("position fen " + fen + (" moves " + " ".join(moves) if moves else ""))
        self.send(go)
        lines = self.until("bestmove")
        return lines[-1].split()[1], lines

    def close(self):
        self.send("quit")
        self.p.wait()


def placements(material, rng):
    """Random FENs with White to move holding the material (kpk, krk, kqk)."""
    piece = material[1].upper()
    while True:
        squares = rng.sample(range(64), 3)
        wk, extra, bk = squares
        if piece == "P" and not 8 <= extra < 56:
            continue
        board = ["."] * 64
        board[wk], board[extra], board[bk] = "K", piece, "k"
        rows = []
        for rank in range(7, -1, -1):
            row, empty = "", 0
            for file in range(8):
                c = board[rank * 8 + file]
                if c == ".":
                    empty += 1
                else:
                    row += (str(empty) if empty else "") + c
                    empty = 0
            rows.append(row + (str(empty) if empty else ""))
        fen = "/".join(rows) + " w - - 0 1"
        b = Board(fen)
        # Black must not be in check with White to move.
        if b.attacked(b.sq.index("k"), True):
            continue
        yield fen


def won_positions(engine, materials, count, seed):
    rng = random.Random(seed)
    found = []
    generators = {m: placements(m, rng) for m in materials}
    while len(found) < count:
        material = materials[len(found) % len(materials)]
        fen = next(generators[material])
        _, lines = engine.go(fen, [], "go depth 1")
        scores = [l for l in lines if l.startswith("info score mate ")]
        # A mate of at least two moves: a position with something to convert.
        if scores and int(scores[0].split()[3]) >= 2:
            found.append((material, fen))
    return found


def play(fen, winner, defender, go):
    board = Board(fen)
    moves = []
    while True:
        legal = board.legal()
        if not legal:
            in_check = board.attacked(board.sq.index("K" if board.white else "k"), not board.white)
            if in_check and not board.white:
                return "converted", len(moves)
            return ("mated" if in_check else "stalemate"), len(moves)
        if board.insufficient():
            return "insufficient", len(moves)
        if board.halfmove >= 100:
            return "fifty", len(moves)
        engine = winner if board.white else defender
        move, _ = engine.go(fen, moves, go)
        if move not in legal:
            raise RuntimeError("illegal move %s in %s" % (move, board.fen()))
        board = board.play(move)
        moves.append(move)


def run(job):
    fen, tables_win, args = job
    winner = Engine(args.engine, args.tables if tables_win else None)
    defender = Engine(args.engine, None if tables_win else args.tables)
    try:
        return play(fen, winner, defender, "go movetime %d" % args.movetime)
    finally:
        winner.close()
        defender.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--engine", default="build/tavrilo")
    ap.add_argument("--tables", default=TABLES)
    ap.add_argument("--material", default="kpk", help="comma-separated: kpk, krk, kqk")
    ap.add_argument("--positions", type=int, default=100)
    ap.add_argument("--movetime", type=int, default=100, help="ms a move")
    ap.add_argument("--seed", type=int, default=20261222)
    ap.add_argument("--concurrency", type=int, default=4)
    args = ap.parse_args()

    probe = Engine(args.engine, args.tables)
    positions = won_positions(probe, args.material.split(","), args.positions, args.seed)
    probe.close()
    jobs = [(fen, tables, args) for _, fen in positions for tables in (True, False)]
    with concurrent.futures.ThreadPoolExecutor(args.concurrency) as pool:
        results = list(pool.map(run, jobs))
    status = 0
    print("%d won positions (%s), %d ms a move" % (len(positions), args.material, args.movetime))
    for tables in (True, False):
        rows = [r for (fen, t, _), r in zip(jobs, results) if t == tables]
        outcomes = {}
        for outcome, _ in rows:
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
        converted = outcomes.get("converted", 0)
        plies = [n for outcome, n in rows if outcome == "converted"]
        print("winner %s tables: %d of %d converted (%s), mean %.1f plies to mate"
              % ("with" if tables else "without", converted, len(rows),
                 ", ".join("%s %d" % kv for kv in sorted(outcomes.items())), sum(plies) / max(1, len(plies))))
        if tables and converted < len(rows):
            status = 1
            for (fen, t, _), (outcome, _) in zip(jobs, results):
                if t and outcome != "converted":
                    print("  lost win with the tables: %s (%s)" % (fen, outcome))
    return status


if __name__ == "__main__":
    sys.exit(main())
