#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generate queen-only perft reference data for Tavrilo's move generator.

Usage:
    python3 tools/make_perft_data.py > tests/data/perft.txt

Options:
    --stockfish PATH   oracle binary (default /usr/games/stockfish)
    --check            do not print the data file; instead cross-check the
                       machinery against Stockfish (see check_all below)
    --only N[,N...]    restrict to the given entries (1-based, in list order)
    --max-noshort N    with --check: also recount without the shortcut every
                       depth whose full count is at most N (default 300000)

Tavrilo always promotes to a queen, so its perft counts only the queen
promotion among the four promotion moves.  The counts here come from
Stockfish, driven over a pipe with the UCI commands "position fen <fen>
[moves ...]", "go perft N" and "d":

  * A subtree in which no promotion can happen is counted by Stockfish's own
    "go perft k".  No promotion can happen within k plies when every pawn
    needs more moves to reach its last rank than its side gets: the side to
    move makes ceil(k/2) of the k plies, the other side floor(k/2).  A pawn
    gains one rank per move (a capture too), only the double step from its
    home rank gains two, so a white pawn on rank r needs 8 - r moves
    (5 from rank 2) and a black pawn on rank r needs r - 1 (5 from rank 7).
  * Anywhere else the script asks "go perft 1" for the legal moves, drops the
    under-promotions (fifth character r, b or n) and recurses; at the last
    ply it just counts the remaining moves.

Every FEN in the list is checked before use: it has six fields, one king per
side, no pawn on the first or last rank, the side not to move is not in
check, the castling field names exactly the rights whose king and rook stand
on their home squares, and an en-passant field, when present, changes no
legal move.  So the counts hold whether a reader takes castling rights and
the en-passant square from the FEN or derives them from the placement.

The output is deterministic (no dates, timings or versions in it); progress
and timings go to stderr.
"""

import argparse
import subprocess
import sys
import time

STOCKFISH = "/usr/games/stockfish"

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

# (comment, FEN, everyday depth, slow depths).  Depths 1..everyday depth go on
# the position's everyday line; the slow depths go on a separate "#slow" line.
# Everyday depths are chosen so that a line's largest count is roughly
# 100k..5M nodes and the whole everyday suite stays under 30M nodes.
POSITIONS = [
    ("start position", START, 5, [6]),
    ("Kiwipete: castling, pins, en passant, promotions from depth 4",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, []),
    ("perft suite position 3: rank pins, en passant, checks",
     "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, []),
    ("perft suite position 4: promotions with capture, castling, checks",
     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, []),
    ("perft suite position 5: promotion with capture at depth 1",
     "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, []),
    ("perft suite position 6: quiet middle game",
     "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10", 4, []),

    # castling
    ("all four castlings available",
     "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4, []),
    ("one castling right per side, rooks off a home square",
     "1r2k2r/8/8/8/8/8/8/R3K1R1 w Qk - 0 1", 4, []),
    ("queen-side castling legal while b1 (b8) is attacked",
     "r3k2r/8/N7/8/8/n7/8/R3K2R w KQkq - 0 1", 4, []),
    ("capturing a rook on its home square removes that castling right",
     "r3k2r/pb5p/8/8/8/8/PB5P/R3K2R w KQkq - 0 1", 4, []),
    ("castling through and into attacked squares is illegal",
     "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, []),
    ("no castling out of check",
     "r3k2r/8/8/8/8/3n4/8/R3K2R w KQkq - 0 1", 4, []),
    ("king-side castling gives check",
     "5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, []),
    ("queen-side castling gives check",
     "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, []),

    # en passant (set up by a double step inside the tree)
    ("after d7d5 the capture c5d6 would expose the white king along the rank",
     "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 5, []),
    ("after d2d4 the capture e4d3 would expose the black king along the rank",
     "8/8/8/8/k3p2Q/8/3P4/3K4 w - - 0 1", 5, []),
    ("after d2d4 the capture c4d3 would expose the black king on a diagonal",
     "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 6, []),
    ("d2d4 blocks a check, the en-passant reply c4d3 discovers it again",
     "8/8/1k6/2b5/2p5/8/3P1K2/8 w - - 0 1", 5, []),
    ("after the checking d2d4 the en-passant capture c4d3 is the only legal move",
     "B7/8/R7/4k3/2p5/2P5/3P3K/5R2 w - - 0 1", 6, []),
    ("en-passant field in the FEN with no capture possible",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 4, []),
    ("en-passant field in the FEN, the capture e4d3 is illegal (rank pin)",
     "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 5, []),

    # promotions
    ("promotions with and without capture, both colours",
     "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 5, []),
    ("promotion captures of home rooks; pawns guard the castling squares",
     "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1", 4, []),
    ("promotion out of check",
     "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 5, []),
    ("promotion near the kings (a knight promotion would give check)",
     "8/P1k5/K7/8/8/8/8/8 w - - 0 1", 7, []),
    ("promotion, stalemates and checkmates in the tree",
     "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, []),

    # checks, pins, mates, stalemates
    ("double check: only king moves",
     "4k3/2q5/3N4/8/8/8/8/4R1K1 b - - 0 1", 5, []),
    ("discovered checks",
     "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, []),
    ("in check from a bishop, castling rights only for the side not in check",
     "r6r/1b2k1bq/8/8/7B/8/8/R3K2R b KQ - 3 2", 4, []),
    ("pinned knight, rook, pawn and a pinned knight on the other side",
     "k3r3/1n6/8/b7/7q/8/3NRP2/4K2Q w - - 0 1", 4, []),
    ("stalemates and checkmates in the tree",
     "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 5, []),
    ("self-stalemate lines",
     "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 9, []),
    ("black is stalemated",
     "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 2, []),
    ("white is stalemated",
     "k7/8/8/8/8/1q6/8/K7 w - - 0 1", 2, []),
    ("white is checkmated (fool's mate)",
     "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 2, []),
]


class Stockfish:
    """One Stockfish process, spoken to over pipes."""

    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.queries = 0
        self._send("uci")
        self._read_until("uciok")
        self._send("isready")
        self._read_until("readyok")

    def close(self):
        self._send("quit")
        self.proc.stdin.close()
        self.proc.wait()

    def _send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def _read_until(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended unexpectedly")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def _position(self, fen, moves):
        cmd = "position fen " + fen
        if moves:
            cmd += " moves " + " ".join(moves)
        self._send(cmd)

    def perft(self, fen, moves, depth):
        """Return (split, total): split maps each legal move to its count."""
        self.queries += 1
        self._position(fen, moves)
        self._send("go perft %d" % depth)
        split = {}
        total = None
        for line in self._read_until("Nodes searched:"):
            if line.startswith("Nodes searched:"):
                total = int(line.split(":")[1])
            elif ": " in line:
                move, count = line.split(": ")
                if 4 <= len(move) <= 5 and move[0] in "abcdefgh":
                    split[move] = int(count)
        if sum(split.values()) != total and depth > 0:
            raise RuntimeError("stockfish split does not add up")
        return split, total

    def board(self, fen, moves):
        """Return (FEN, checkers text) of the position after the moves."""
        self.queries += 1
        self._position(fen, moves)
        self._send("d")
        out_fen = None
        checkers = None
        for line in self._read_until("Checkers:"):
            if line.startswith("Fen: "):
                out_fen = line[5:].strip()
            elif line.startswith("Checkers:"):
                checkers = line[len("Checkers:"):].strip()
        return out_fen, checkers


def placement(fen):
    """Map square name -> piece letter for the first FEN field."""
    board = {}
    ranks = fen.split()[0].split("/")
    if len(ranks) != 8:
        raise ValueError("placement needs 8 ranks: " + fen)
    for i, row in enumerate(ranks):
        rank = 8 - i
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
            else:
                if ch not in "PNBRQKpnbrqk" or file > 7:
                    raise ValueError("bad placement: " + fen)
                board["abcdefgh"[file] + str(rank)] = ch
                file += 1
        if file != 8:
            raise ValueError("rank of wrong length: " + fen)
    return board


def home_rights(board):
    """Castling rights whose king and rook stand on their home squares."""
    rights = ""
    if board.get("e1") == "K":
        if board.get("h1") == "R":
            rights += "K"
        if board.get("a1") == "R":
            rights += "Q"
    if board.get("e8") == "k":
        if board.get("h8") == "r":
            rights += "k"
        if board.get("a8") == "r":
            rights += "q"
    return rights or "-"


def promotion_possible(fen, plies):
    """Can any pawn reach its last rank within the given number of plies?"""
    board = placement(fen)
    white_to_move = fen.split()[1] == "w"
    mover = (plies + 1) // 2      # moves of the side to move
    other = plies // 2            # moves of the other side
    white_moves = mover if white_to_move else other
    black_moves = other if white_to_move else mover
    for square, piece in board.items():
        rank = int(square[1])
        if piece == "P":
            need = 5 if rank == 2 else 8 - rank
            if need <= white_moves:
                return True
        elif piece == "p":
            need = 5 if rank == 7 else rank - 1
            if need <= black_moves:
                return True
    return False


def is_underpromotion(move):
    return len(move) == 5 and move[4] in "rbn"


class Counter:
    def __init__(self, sf, queen_only=True, shortcut=True):
        self.sf = sf
        self.queen_only = queen_only
        self.shortcut = shortcut

    def keep(self, move):
        return not (self.queen_only and is_underpromotion(move))

    def count(self, root, path, depth, fen):
        """Perft of the position root + path; fen is that position's FEN
        (None is allowed for depth 1)."""
        if depth == 0:
            return 1
        if depth == 1:
            split, _ = self.sf.perft(root, path, 1)
            return sum(1 for m in split if self.keep(m))
        if self.shortcut and not promotion_possible(fen, depth):
            return self.sf.perft(root, path, depth)[1]
        split, _ = self.sf.perft(root, path, 1)
        total = 0
        for move in split:
            if not self.keep(move):
                continue
            child = path + [move]
            child_fen = None
            if self.shortcut and depth - 1 >= 2:
                child_fen = self.sf.board(root, child)[0]
            total += self.count(root, child, depth - 1, child_fen)
        return total


def validate(sf, fen):
    fields = fen.split()
    if len(fields) != 6:
        raise ValueError("FEN needs six fields: " + fen)
    board = placement(fen)
    pieces = list(board.values())
    if pieces.count("K") != 1 or pieces.count("k") != 1:
        raise ValueError("need one king per side: " + fen)
    for square, piece in board.items():
        if piece in "Pp" and square[1] in "18":
            raise ValueError("pawn on first/last rank: " + fen)
    if fields[1] not in ("w", "b"):
        raise ValueError("bad side to move: " + fen)
    if fields[2] != home_rights(board):
        raise ValueError("castling field %s, home squares give %s: %s"
                         % (fields[2], home_rights(board), fen))
    # The side that is not to move must not be in check.
    flipped = fields[:]
    flipped[1] = "b" if fields[1] == "w" else "w"
    flipped[3] = "-"
    _, checkers = sf.board(" ".join(flipped), [])
    if checkers:
        raise ValueError("side not to move is in check: " + fen)
    # An en-passant field must not change the legal moves.
    if fields[3] != "-":
        no_ep = fields[:]
        no_ep[3] = "-"
        with_ep = sorted(sf.perft(fen, [], 1)[0])
        without = sorted(sf.perft(" ".join(no_ep), [], 1)[0])
        if with_ep != without:
            raise ValueError("en-passant field changes the legal moves: " + fen)


def queen_perft(counter, fen, depth):
    return counter.count(fen, [], depth, fen)


def format_line(fen, counts):
    return fen + "".join(" ;D%d %d" % (d, n) for d, n in counts)


HEADER = """\
# Queen-only perft reference counts for Tavrilo's move generator.
# Generated by tools/make_perft_data.py with Stockfish as the oracle;
# regenerate with:  python3 tools/make_perft_data.py > tests/data/perft.txt
#
# Format: one position per line, "<FEN with six fields> ;D<depth> <nodes> ...".
# The counts are perft counts in which every promotion is to a queen only:
# of the four promotion moves e7e8q/r/b/n only e7e8q exists.  Where no
# promotion can occur the counts equal ordinary perft.
# Every castling field names exactly the rights whose king and rook stand on
# their home squares, and no en-passant field allows a legal capture, so the
# counts do not depend on whether those FEN fields are read.
#
# Lines starting with "#" are comments, except for lines starting with
# "#slow ": they have the same form after that prefix and hold depths too
# slow for the everyday suite (more than 30 million nodes).  A reader that
# skips every "#" line gets the everyday suite; a slow test reads the
# "#slow " lines as well.
"""


def generate(sf, entries, out):
    out.write(HEADER)
    grand = 0
    for index, (comment, fen, depth, slow) in entries:
        t0 = time.time()
        q0 = sf.queries
        validate(sf, fen)
        counter = Counter(sf)
        counts = [(d, queen_perft(counter, fen, d)) for d in range(1, depth + 1)]
        slow_counts = [(d, queen_perft(counter, fen, d)) for d in slow]
        out.write("\n# %s\n" % comment)
        out.write(format_line(fen, counts) + "\n")
        if slow_counts:
            out.write("#slow " + format_line(fen, slow_counts) + "\n")
        out.flush()
        line_total = sum(n for _, n in counts)
        grand += line_total
        print("%2d  %6.1fs  %7d queries  everyday %10d  max %10d  %s"
              % (index, time.time() - t0, sf.queries - q0, line_total,
                 max(n for _, n in counts), fen), file=sys.stderr)
    print("everyday total %d nodes" % grand, file=sys.stderr)


def check_all(sf, entries, max_noshort):
    """Cross-checks, reported on stdout:
    1. queen-only == Stockfish's go perft N wherever no promotion is possible
       from the root within N plies (the shortcut case), and the result of a
       full recursion without the shortcut for all depths whose count is at
       most max_noshort;
    2. the same recursion with under-promotions kept reproduces Stockfish's
       go perft N at every depth (tests the recursion itself);
    3. queen-only differs from the full count exactly when the full tree
       contains promotions (reported for information)."""
    bad = 0
    for index, (comment, fen, depth, slow) in entries:
        validate(sf, fen)
        for d in list(range(1, depth + 1)) + slow:
            full_sf = sf.perft(fen, [], d)[1]
            q = queen_perft(Counter(sf), fen, d)
            a = queen_perft(Counter(sf, queen_only=False), fen, d)
            notes = []
            if a != full_sf:
                notes.append("FULL-RECURSION-MISMATCH")
            if not promotion_possible(fen, d) and q != full_sf:
                notes.append("NO-PROMO-MISMATCH")
            if full_sf <= max_noshort:
                qn = queen_perft(Counter(sf, shortcut=False), fen, d)
                if qn != q:
                    notes.append("NO-SHORTCUT-MISMATCH(%d)" % qn)
                else:
                    notes.append("no-shortcut ok")
            bad += sum(1 for n in notes if "MISMATCH" in n)
            print("%2d D%d queen %d full %d%s %s" % (
                index, d, q, full_sf,
                "" if q == full_sf else " (diff %d)" % (full_sf - q),
                " ".join(notes)))
            sys.stdout.flush()
    print("mismatches: %d" % bad)
    return bad


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--stockfish", default=STOCKFISH)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--max-noshort", type=int, default=300000,
                    help="--check: largest count verified without shortcut")
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    entries = list(enumerate(POSITIONS, 1))
    if args.only:
        wanted = {int(x) for x in args.only.split(",")}
        entries = [e for e in entries if e[0] in wanted]
    sf = Stockfish(args.stockfish)
    t0 = time.time()
    try:
        if args.check:
            rc = 1 if check_all(sf, entries, args.max_noshort) else 0
        else:
            generate(sf, entries, sys.stdout)
            rc = 0
    finally:
        sf.close()
    print("elapsed %.1fs, %d stockfish queries" % (time.time() - t0, sf.queries),
          file=sys.stderr)
    return rc


if __name__ == "__main__":
    sys.exit(main())
