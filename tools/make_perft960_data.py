#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generate the Chess960 perft reference data (queen promotions only).

Usage:
    python3 tools/make_perft960_data.py > tests/data/perft960.txt

Options:
    --stockfish PATH   oracle binary (default /usr/games/stockfish)

The counts come from Stockfish with "setoption name UCI_Chess960 value
true", spoken to over a pipe as in tools/make_perft_data.py, whose counter
this script reuses: "go perft N" where no promotion can happen within the
plies, otherwise "go perft 1" and a recursion that drops under-promotions.
Each line also carries the divide of its first depth: every legal move in
the engine's text with UCI_Chess960 on (castling as the king taking its own
rook) and its count at the depth below.

The FENs use all three castling forms (Shredder-FEN, X-FEN, KQkq); each
line's comment gives the rights Stockfish read ("d"), in Shredder-FEN.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_perft_data import Counter, Stockfish, queen_perft, is_underpromotion  # noqa: E402

# (comment, FEN, everyday depth, slow depths, divide depth)
POSITIONS = [
    # rows of the published Chess960 perft suite
    ("suite 1", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4, [5], 2),
    ("suite 2", "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 4, [5], 2),
    ("suite 3", "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", 4, [5], 2),
    ("suite 4", "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", 4, [5], 2),
    ("suite 5", "1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9", 3, [4, 5], 2),
    ("suite 6", "qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", 3, [4, 5], 2),
    ("suite 7", "q1bnrkr1/ppppp2p/2n2p2/4b1p1/2NP4/8/PPP1PPPP/QNB1RRKB w ge - 1 9", 4, [5], 2),
    ("suite 8", "qbn1brkr/ppp1p1p1/2n4p/3p1p2/P7/6PP/QPPPPP2/1BNNBRKR w HFhf - 0 9", 4, [5], 2),
    ("suite 9", "qnnbbrkr/1p2ppp1/2pp3p/p7/1P5P/2NP4/P1P1PPP1/Q1NBBRKR w HFhf - 0 9", 4, [5], 2),
    ("suite 10", "qn1rbbkr/ppp2p1p/1n1pp1p1/8/3P4/P6P/1PP1PPPK/QNNRBB1R w hd - 2 9", 4, [5], 2),
    # start positions, in Shredder-FEN and in X-FEN
    ("start position 0, Shredder-FEN", "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", 4, [5], 2),
    ("start position 959, X-FEN", "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", 4, [5], 2),
    ("start position 518 (standard chess) in Shredder-FEN",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 4, [5], 2),
    ("start position 226, X-FEN", "bnrqkbnr/pppppppp/8/8/8/8/PPPPPPPP/BNRQKBNR w KQkq - 0 1", 4, [5], 2),
    # castling where king and rook stand next to their targets or on each other's
    ("king on b1 and b8 with the rooks on a and h: the long castling moves the king one step",
     "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1", 4, [], 2),
    ("king on g1 and g8: the short castling leaves the king where it stands",
     "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", 4, [], 2),
    ("king on d1 next to the rook on c1: the long castling swaps them",
     "2rk3r/8/8/8/8/8/8/2RK3R w HChc - 0 1", 4, [], 2),
    ("king on f1 next to the rook on g1: the short castling swaps them",
     "r4kr1/8/8/8/8/8/8/R4KR1 w GAga - 0 1", 4, [], 2),
    ("rooks on d and f beside the king on e: each castling leaves the rook where it stands",
     "3rkr2/8/8/8/8/8/8/3RKR2 w FDfd - 0 1", 4, [], 2),
    ("king on g1 between rooks on f1 and h1: the short castling is blocked by the other rook",
     "5rkr/8/8/8/8/8/8/5RKR w HFhf - 0 1", 4, [], 2),
    ("the rook on b1 shields the king from the rook on a1 until it castles to d1",
     "4k3/8/8/8/8/8/8/rRK5 w B - 0 1", 5, [], 2),
    ("X-FEN file letters for the inner rook of two on one side",
     "1rr1k3/8/8/8/8/8/8/1RR1K3 w Cc - 0 1", 4, [], 2),
    ("castling through attacked squares, the king's target attacked after the rook has gone",
     "1r2k1r1/8/8/8/8/8/8/qR2K1RQ w GBgb - 0 1", 4, [], 2),
    ("checks by castling rooks, castling out of check forbidden",
     "1k5r/8/8/8/8/8/8/RK2r3 w A - 0 1", 4, [], 2),
    # positions reached from start positions
    ("start position 0 after d3 Qd2 Qc3 and d6 Qd7 Qc6, all castlings open",
     "bb1nnrkr/ppp1pppp/2qp4/8/8/2QP4/PPP1PPPP/BB1NNRKR w HFhf - 2 4", 4, [], 2),
    ("a middle game with kings on c1 and c8 and all castlings open",
     "r1k1rbnq/pbpp1ppp/1pn5/4p3/4P3/1PN5/PBPP1PPP/R1K1RBNQ w EAea - 2 5", 4, [], 2),
]


class Stockfish960(Stockfish):
    def __init__(self, path):
        super().__init__(path)
        self._send("setoption name UCI_Chess960 value true")
        self._send("isready")
        self._read_until("readyok")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    a = ap.parse_args()
    sf = Stockfish960(a.stockfish)
    out = sys.stdout
    out.write("# Chess960 queen-only perft reference counts, made by\n"
              "# tools/make_perft960_data.py with Stockfish (UCI_Chess960 on) as the oracle:\n"
              "#   python3 tools/make_perft960_data.py > tests/data/perft960.txt\n"
              "# Lines as in perft.txt, \"<FEN> ;D<depth> <nodes> ...\" and \"#slow \" lines;\n"
              "# \"#divide <depth> <FEN> ;<move> <count> ...\" gives each legal move at the root\n"
              "# (castling as the king taking its rook) with its count at depth - 1.\n")
    for comment, fen, depth, slow, divide in POSITIONS:
        rights = sf.board(fen, [])[0].split()[2]
        counter = Counter(sf)
        counts = [(d, queen_perft(counter, fen, d)) for d in range(1, depth + 1)]
        out.write("\n# %s (rights %s)\n" % (comment, rights))
        out.write(fen + "".join(" ;D%d %d" % c for c in counts) + "\n")
        if slow:
            out.write("#slow " + fen + "".join(" ;D%d %d" % (d, queen_perft(counter, fen, d)) for d in slow) + "\n")
        split, _ = sf.perft(fen, [], 1)
        parts = []
        for move in sorted(m for m in split if not is_underpromotion(m)):
            parts.append("%s %d" % (move, counter.count(fen, [move], divide - 1, sf.board(fen, [move])[0])))
        out.write("#divide %d %s ;%s\n" % (divide, fen, " ;".join(parts)))
        out.flush()
        print(comment, counts, file=sys.stderr)
    sf.close()


if __name__ == "__main__":
    main()
