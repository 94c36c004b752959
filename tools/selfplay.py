#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Soak and match runner: plays games between UCI engines over pipes, as a
tournament manager does, and counts every fault it sees.

Usage:
  tools/selfplay.py [--engine PATH] [--opponent self|stockfish|PATH]
                    [--games N] [--tc BASE+INC] [--margin-ms MS]
                    [--openings FILE] [--judge PATH] [--elo ELO]
                    [--max-plies N] [--pgn FILE] [--concurrency K] [--log FILE] [--ponder]
                    [--engine-option NAME=VALUE]... [--opponent-option NAME=VALUE]...
                    [--engine-nodes N] [--opponent-nodes N] [--opponent-rating R]
                    [--chess960] [--chess960-seed S]

Examples:
  tools/selfplay.py --games 20 --tc 10+0.1
  tools/selfplay.py --games 40 --tc 6+0 --ponder --concurrency 4
  tools/selfplay.py --games 100 --tc 1+0.01 --opponent stockfish --elo 1500 \\
                    --openings tools/openings.txt --pgn /tmp/soak.pgn
  # a calibration match: score, Elo difference with its 95 % margin, implied Elo
  tools/selfplay.py --games 200 --tc 10+0.1 --opponent stockfish --elo 2000 \\
                    --openings tools/openings_balanced.txt --concurrency 4
  # each engine search capped at 1000 nodes, its clock still applying:
  tools/selfplay.py --games 100 --engine-nodes 1000 --opponent stockfish --elo 1350
  # two settings of the engine against each other:
  tools/selfplay.py --games 200 --engine-option "Slow Mover=200" --opponent self
  # Chess960 from random start positions, each with both colours, judged by stockfish:
  tools/selfplay.py --chess960 --games 100 --tc 10+0.1 --opponent stockfish --elo 1800 \\
                    --judge /usr/games/stockfish --concurrency 6
  # without a searching engine, stockfish plays both sides and judges:
  tools/selfplay.py --engine /usr/games/stockfish --opponent /usr/games/stockfish \\
                    --judge /usr/games/stockfish --games 10 --tc 1+0.01

PATH may carry arguments, split as a shell would ("build/tavrilo --seed 7").
--opponent self starts a second process of --engine; stockfish means
/usr/games/stockfish with UCI_LimitStrength, UCI_Elo (--elo), Threads 1, Hash 16.

The script keeps the clocks: it sends "position ... moves ..." and "go wtime W
btime B winc I binc I", charges the mover the time from writing go to reading
bestmove, then adds the increment.  A clock below -margin is a time forfeit.
With --ponder both sides get "setoption name Ponder value true" and ponder as
interfaces have them do: after "bestmove M ponder P" the engine gets the
position after M and P and "go ponder" with the clocks as they stand.  When
the other side then plays P, it gets "ponderhit" and is charged from that
line to its bestmove; otherwise it gets "stop", its bestmove is read and
dropped, and the position and "go" follow, charged from the "stop" on.  A
game that ends while an engine ponders ends that search with "stop".
At every position a separate judge process (by default the engine under test) answers
"go perft 1"; its move list decides legality and is cross-checked against the
script's own move generator (any disagreement is a judge mismatch and aborts
the game).  A judge that lists only queen promotions (as build/tavrilo does)
is detected at start; an underpromotion is then legal when its queen twin is.

Faults: illegal moves (also "bestmove (none)" with legal moves), crashes
(output ends, write fails, non-zero exit after quit), hangs (no bestmove
within max(5 s, 3 x clock + 2 s), or no answer to uci/isready within 10 s),
time forfeits, malformed lines (during a search only "info ..." and exactly
"bestmove M" or "bestmove M ponder P" are allowed; any line after bestmove and
before the next command is malformed too, and so is a bestmove of a ponder
search before its "ponderhit" or "stop"), bad ponder moves (not legal after
the best move), judge mismatches and judge errors.  A crashed or hung engine
is killed, loses the game and is restarted for the next one.  Games end on
checkmate, stalemate, threefold repetition, the fifty-move rule, insufficient
material (K v K, K+minor v K) or --max-plies engine moves (draw).

--engine-nodes N (--opponent-nodes N) appends "nodes N" to that engine's go
lines, so each of its searches stops after N nodes or when its clock says,
whichever comes first.  A side with a node cap does not ponder under --ponder,
since a node count says nothing of when a ponder search may end.

The summary gives the engine's score over the finished games, the Elo
difference that the logistic model gives for it, -400 log10(1/score - 1), with
its 95 % margin from the trinomial (win/draw/loss) variance of the score, and
the engine's implied rating: the opponent's rating (--elo for stockfish, else
--opponent-rating) plus that difference.  It also gives the average time each
side took per move.

--chess960 sends "setoption name UCI_Chess960 value true" to both sides and
the judge, and plays Chess960: castling is the king taking its own rook
(e1h1), as the protocol has it; the script's own generator knows it, and
the openings (from --openings, FENs in any castling form, or without it
start positions drawn from --chess960-seed, Scharnagl numbers 0..959) are
sent as Shredder-FEN.

Progress goes to stderr, one line per game; the summary goes to stdout.  Exit
status 0 only when every fault count is zero (2 for bad arguments).
"""
import argparse
import collections
import datetime
import math
import os
import queue
import re
import shlex
import signal
import subprocess
import sys
import threading
import time

# ---------------------------------------------------------------- board model
# 0x88 board: square = 16 * rank + file; pieces are FEN letters, "." is empty.
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KNIGHT = (33, 31, 18, 14, -14, -18, -31, -33)
DIAG = (17, 15, -15, -17)
ORTHO = (16, -16, 1, -1)
RIGHTS_LOST = {4: "KQ", 0: "Q", 7: "K", 116: "kq", 112: "q", 119: "k"}
FILES = "abcdefgh"


def name(s):
    return "abcdefgh"[s & 7] + "12345678"[s >> 4]


def square(text):
    return "abcdefgh".index(text[0]) + 16 * "12345678".index(text[1])


def chess960_start(number):
    """The first rank of Chess960 start position number 0..959 (Scharnagl)."""
    rank = [None] * 8
    number, b = divmod(number, 4)
    rank[2 * b + 1] = "B"
    number, b = divmod(number, 4)
    rank[2 * b] = "B"
    number, q = divmod(number, 6)
    rank[[i for i in range(8) if rank[i] is None][q]] = "Q"
    pair = ((0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4))[number]
    free = [i for i in range(8) if rank[i] is None]
    rank[free[pair[0]]] = rank[free[pair[1]]] = "N"
    free = [i for i in range(8) if rank[i] is None]
    rank[free[0]], rank[free[1]], rank[free[2]] = "R", "K", "R"
    first = "".join(rank)
    rooks = [FILES[i] for i, c in enumerate(first) if c == "R"]
    rights = rooks[1].upper() + rooks[0].upper() + rooks[1] + rooks[0]
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (first.lower(), first, rights)


class Board:
    def __init__(self, fen=START_FEN, chess960=False):
        f = fen.split()
        if len(f) < 4 or len(f[0].split("/")) != 8 or f[1] not in ("w", "b"):
            raise ValueError("bad FEN: " + fen)
        self.sq = ["."] * 128
        for r, row in enumerate(f[0].split("/")):
            col = 0
            for c in row:
                if c in "12345678":
                    col += int(c)
                elif c in "PNBRQKpnbrqk" and col < 8:
                    self.sq[(7 - r) * 16 + col] = c
                    col += 1
                else:
                    raise ValueError("bad FEN: " + fen)
            if col != 8:
                raise ValueError("bad FEN: " + fen)
        if self.sq.count("K") != 1 or self.sq.count("k") != 1:
            raise ValueError("FEN needs one king of each colour: " + fen)
        self.white = f[1] == "w"
        self.chess960 = chess960
        # In Chess960 the rights are the squares of the castling rooks.
        self.rooks = frozenset(self._rook_squares(f[2])) if chess960 else frozenset()
        self.castling = self._shredder() if chess960 else "".join(c for c in "KQkq" if c in f[2])
        self.ep = square(f[3]) if re.fullmatch(r"[a-h][36]", f[3]) else None
        self.halfmove = int(f[4]) if len(f) > 4 else 0
        self.fullmove = int(f[5]) if len(f) > 5 else 1

    def _rook_squares(self, field):
        """The castling rooks a KQkq, Shredder-FEN or X-FEN field names."""
        out = []
        for c in field:
            white = c.isupper()
            base, king, rook = (0, "K", "R") if white else (112, "k", "r")
            k = self.sq.index(king)
            if k >> 4 != base >> 4:
                continue
            letter = c.upper()
            if letter in "KQ":
                files = range(7, (k & 7), -1) if letter == "K" else range(0, k & 7)
                found = [base + f for f in files if self.sq[base + f] == rook]
                if found:
                    out.append(found[0])
            elif letter in "ABCDEFGH" and self.sq[base + FILES.index(letter.lower())] == rook:
                out.append(base + FILES.index(letter.lower()))
        return out

    def _shredder(self):
        white = sorted((s for s in self.rooks if s < 8), reverse=True)
        black = sorted((s for s in self.rooks if s >= 112), reverse=True)
        return "".join(FILES[s & 7].upper() for s in white) + "".join(FILES[s & 7] for s in black)

    def fen(self):
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for c in range(8):
                p = self.sq[16 * r + c]
                if p == ".":
                    empty += 1
                else:
                    row += (str(empty) if empty else "") + p
                    empty = 0
            rows.append(row + (str(empty) if empty else ""))
        return "%s %s %s %s %d %d" % ("/".join(rows), "w" if self.white else "b", self.castling or "-",
                                      name(self.ep) if self.ep is not None else "-", self.halfmove, self.fullmove)

    def attacked(self, s, by_white):
        sq = self.sq
        P, N, B, R, Q, K = "PNBRQK" if by_white else "pnbrqk"
        for d in ((-15, -17) if by_white else (15, 17)):
            if not (s + d) & 0x88 and sq[s + d] == P:
                return True
        for d in KNIGHT:
            if not (s + d) & 0x88 and sq[s + d] == N:
                return True
        for d in DIAG + ORTHO:
            if not (s + d) & 0x88 and sq[s + d] == K:
                return True
        for dirs, slider in ((DIAG, B), (ORTHO, R)):
            for d in dirs:
                t = s + d
                while not t & 0x88:
                    if sq[t] != ".":
                        if sq[t] == slider or sq[t] == Q:
                            return True
                        break
                    t += d
        return False

    def in_check(self):
        return self.attacked(self.sq.index("K" if self.white else "k"), not self.white)

    def pseudo(self):
        sq, white, out = self.sq, self.white, []
        up = 16 if white else -16
        for s in range(128):
            p = sq[s]
            if s & 0x88 or p == "." or p.isupper() != white:
                continue
            kind = p.upper()
            if kind == "P":
                targets = []
                if not (s + up) & 0x88 and sq[s + up] == ".":
                    targets.append(s + up)
                    if s >> 4 == (1 if white else 6) and sq[s + 2 * up] == ".":
                        targets.append(s + 2 * up)
                for t in (s + up - 1, s + up + 1):
                    if not t & 0x88 and (t == self.ep or (sq[t] != "." and sq[t].isupper() != white)):
                        targets.append(t)
                for t in targets:
                    if t >> 4 in (0, 7):
                        out.extend(name(s) + name(t) + c for c in "qrbn")
                    else:
                        out.append(name(s) + name(t))
            elif kind in "NK":
                for d in (KNIGHT if kind == "N" else DIAG + ORTHO):
                    t = s + d
                    if not t & 0x88 and (sq[t] == "." or sq[t].isupper() != white):
                        out.append(name(s) + name(t))
            else:
                dirs = DIAG if kind == "B" else ORTHO if kind == "R" else DIAG + ORTHO
                for d in dirs:
                    t = s + d
                    while not t & 0x88:
                        if sq[t] != "." and sq[t].isupper() == white:
                            break
                        out.append(name(s) + name(t))
                        if sq[t] != ".":
                            break
                        t += d
        if self.chess960:
            return out + self._castling960()
        base, king, rook, rights = (0, "K", "R", "KQ") if white else (112, "k", "r", "kq")
        e = base + 4
        if sq[e] == king and not self.attacked(e, not white):
            if (rights[0] in self.castling and sq[base + 7] == rook and sq[base + 5] == sq[base + 6] == "."
                    and not self.attacked(base + 5, not white)):
                out.append(name(e) + name(base + 6))
            if (rights[1] in self.castling and sq[base] == rook and sq[base + 1] == sq[base + 2] == sq[base + 3] == "."
                    and not self.attacked(base + 3, not white)):
                out.append(name(e) + name(base + 2))
        return out

    def _castling960(self):
        """Chess960 castling as the king taking its own rook: every square from
        king and rook to their targets empty but for the two, and no square
        from the king's to its target attacked."""
        sq, white, out = self.sq, self.white, []
        base, king = (0, "K") if white else (112, "k")
        k = sq.index(king)
        for r in sorted(s for s in self.rooks if (s < 8) == white):
            kt, rt = (base + 6, base + 5) if r > k else (base + 2, base + 3)
            span = set(range(min(k, kt), max(k, kt) + 1)) | set(range(min(r, rt), max(r, rt) + 1))
            if any(sq[s] != "." for s in span - {k, r}):
                continue
            if any(self.attacked(s, not white) for s in range(min(k, kt), max(k, kt) + 1)):
                continue
            out.append(name(k) + name(r))
        return out

    def castles(self, m):
        """Whether m is castling (e1g1 in standard chess, the king taking its
        own rook in Chess960)."""
        f, t = square(m[:2]), square(m[2:4])
        p = self.sq[f]
        if self.chess960:
            return p in "Kk" and self.sq[t] == ("R" if p == "K" else "r")
        return p in "Kk" and abs(t - f) == 2

    def play(self, m):
        """The position after move m (assumed legal; no check here)."""
        b = Board.__new__(Board)
        b.sq = self.sq[:]
        b.chess960 = self.chess960
        f, t = square(m[:2]), square(m[2:4])
        p, captured = b.sq[f], b.sq[t]
        pawn = p in "Pp"
        if self.chess960:
            lost = {s for s in self.rooks if s in (f, t) or (p in "Kk" and (s < 8) == self.white)}
            b.rooks = self.rooks - lost
            b.castling = b._shredder()
            if self.castles(m):
                base = 0 if self.white else 112
                kt, rt = (base + 6, base + 5) if t > f else (base + 2, base + 3)
                b.sq[f] = b.sq[t] = "."
                b.sq[kt], b.sq[rt] = p, ("R" if self.white else "r")
                b.ep = None
                b.halfmove = self.halfmove + 1
                b.fullmove = self.fullmove + (0 if self.white else 1)
                b.white = not self.white
                return b
        b.sq[f] = "."
        if pawn and t == self.ep and captured == ".":
            b.sq[t - 16 if self.white else t + 16] = "."
            captured = "p"
        if p in "Kk" and abs(t - f) == 2:
            rf, rt = (f + 3, f + 1) if t > f else (f - 4, f - 1)
            b.sq[rt], b.sq[rf] = b.sq[rf], "."
        b.sq[t] = (m[4].upper() if self.white else m[4].lower()) if len(m) == 5 else p
        b.ep = (f + t) // 2 if pawn and abs(t - f) == 32 else None
        if not self.chess960:
            lost = RIGHTS_LOST.get(f, "") + RIGHTS_LOST.get(t, "")
            b.castling = "".join(c for c in self.castling if c not in lost)
            b.rooks = frozenset()
        b.halfmove = 0 if pawn or captured != "." else self.halfmove + 1
        b.fullmove = self.fullmove + (0 if self.white else 1)
        b.white = not self.white
        return b

    def legal(self):
        out = []
        for m in self.pseudo():
            b = self.play(m)
            if not b.attacked(b.sq.index("K" if self.white else "k"), b.white):
                out.append(m)
        return out

    def key(self, legal):
        """Repetition key; the en-passant square counts only if the capture is legal."""
        ep = self.ep
        if ep is not None and not any(square(m[2:4]) == ep and self.sq[square(m[:2])] in "Pp" for m in legal):
            ep = None
        return "".join(self.sq), self.white, self.castling, ep

    def insufficient(self):
        rest = [p for p in self.sq if p not in ".Kk"]
        return not rest or (len(rest) == 1 and rest[0] in "NBnb")

    def bare_king(self, white):
        return not any(p != "." and p.upper() != "K" and p.isupper() == white for p in self.sq)

    def san(self, m, legal):
        f, t = square(m[:2]), square(m[2:4])
        kind = self.sq[f].upper()
        if self.castles(m):
            s = "O-O" if t > f else "O-O-O"
        elif kind == "P":
            s = (m[0] + "x" if m[0] != m[2] else "") + m[2:4] + ("=" + m[4].upper() if len(m) == 5 else "")
        else:
            rivals = [o for o in legal if o[2:4] == m[2:4] and o[:2] != m[:2] and self.sq[square(o[:2])].upper() == kind]
            d = ""
            if rivals:
                d = m[0] if all(o[0] != m[0] for o in rivals) else m[1] if all(o[1] != m[1] for o in rivals) else m[:2]
            s = kind + d + ("x" if self.sq[t] != "." else "") + m[2:4]
        after = self.play(m)
        if after.in_check():
            s += "+" if after.legal() else "#"
        return s


# ------------------------------------------------------------ engine process
class EngineFault(Exception):
    def __init__(self, kind, detail):
        super().__init__(detail)
        self.kind, self.detail = kind, detail


LOG = None
LOG_LOCK = threading.Lock()
PROCESSES = []          # every Popen this script started, to kill on Ctrl-C


def log(label, arrow, text):
    if LOG:
        with LOG_LOCK:
            LOG.write("%.3f %s %s %s\n" % (time.monotonic(), label, arrow, text))


class Engine:
    def __init__(self, label, command, options=()):
        self.label, self.command, self.options = label, command, list(options)
        self.proc, self.name = None, label

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def start(self, timeout=10.0):
        self.kill()
        try:
            self.proc = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE if LOG else subprocess.DEVNULL)
        except OSError as e:
            self.proc = None
            raise EngineFault("crash", "cannot start %s: %s" % (shlex.join(self.command), e))
        PROCESSES.append(self.proc)
        self.lines = queue.Queue()
        threading.Thread(target=self._reader, args=(self.proc.stdout, self.lines), daemon=True).start()
        if LOG:
            threading.Thread(target=self._reader, args=(self.proc.stderr, None), daemon=True).start()
        self.send("uci")
        deadline = time.monotonic() + timeout
        while True:
            line, _ = self.read(deadline, "uciok")
            if line.startswith("id name "):
                self.name = line[8:].strip()
            if line == "uciok":
                break
        for option, value in self.options:
            self.send("setoption name %s value %s" % (option, value))
        return self.sync(timeout)

    def _reader(self, pipe, lines):
        for raw in iter(pipe.readline, b""):
            stamp = time.monotonic()
            text = raw.decode("utf-8", "replace")
            text = text[:-1] if text.endswith("\n") else text
            text = text[:-1] if text.endswith("\r") else text
            if lines is None:
                log(self.label, "!", text)
            else:
                lines.put((text, stamp))
        if lines is not None:
            lines.put((None, time.monotonic()))

    def send(self, text):
        """Writes one command line; returns the time the write completed."""
        log(self.label, ">", text)
        try:
            self.proc.stdin.write((text + "\n").encode())
            self.proc.stdin.flush()
        except (OSError, ValueError, AttributeError):
            raise EngineFault("crash", "cannot write %r (process gone, exit status %s)" % (text, self.status()))
        return time.monotonic()

    def status(self):
        if self.proc is None:
            return None
        try:
            return self.proc.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            return "running"

    def read(self, deadline, waiting_for):
        try:
            text, stamp = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            raise EngineFault("hang", "no %s in time" % waiting_for)
        if text is None:
            self.lines.put((None, stamp))
            raise EngineFault("crash", "output ended while waiting for %s (exit status %s)"
                              % (waiting_for, self.status()))
        log(self.label, "<", text)
        return text, stamp

    def drain(self):
        """Lines that arrived since the last expected answer."""
        out = []
        while True:
            try:
                text, stamp = self.lines.get_nowait()
            except queue.Empty:
                return out
            if text is None:
                self.lines.put((None, stamp))
                return out
            log(self.label, "<", text)
            out.append(text)

    def sync(self, timeout=10.0):
        """isready/readyok; returns the unexpected lines seen meanwhile."""
        self.send("isready")
        deadline, odd = time.monotonic() + timeout, []
        while True:
            line, _ = self.read(deadline, "readyok")
            if line == "readyok":
                return odd
            if not line.startswith("info "):
                odd.append(line)

    def perft1(self, position):
        """The judge's legal moves for a position command."""
        self.send(position)
        self.send("go perft 1")
        deadline, moves = time.monotonic() + 10.0, []
        while True:
            line, _ = self.read(deadline, "perft list")
            if line == "":
                break
            m = re.fullmatch(r"([a-h][1-8][a-h][1-8][qrbnQRBN]?): \d+", line)
            if m:
                moves.append(m.group(1).lower())
            elif not line.startswith("info"):
                raise EngineFault("judge", "unexpected perft line %r" % line)
        while not self.read(deadline, "Nodes searched")[0].startswith("Nodes searched"):
            pass
        self.sync()
        return moves

    def kill(self):
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait()
            self.proc = None

    def quit(self):
        """Ends the process; returns a fault or None."""
        if not self.alive():
            return None
        try:
            self.send("quit")
            self.proc.stdin.close()
        except (EngineFault, OSError):
            pass
        try:
            code = self.proc.wait(timeout=3.0)
        except subprocess.TimeoutExpired:
            self.kill()
            return EngineFault("hang", "still running 3 s after quit")
        self.proc = None
        if code != 0:
            return EngineFault("crash", "exit status %s after quit" % code)
        return None


# ---------------------------------------------------------------- statistics
FAULT_KINDS = (("illegal", "illegal moves"), ("crash", "crashes"), ("hang", "hangs"),
               ("forfeit", "time forfeits"), ("malformed", "malformed lines"), ("ponder", "bad ponder moves"),
               ("mismatch", "judge mismatches"), ("judge", "judge errors"))


KIND_NAMES = {"illegal": "illegal move", "crash": "crash", "hang": "hang", "forfeit": "time forfeit",
              "malformed": "malformed line", "ponder": "bad ponder move", "mismatch": "judge mismatch",
              "judge": "judge error"}


class Stats:
    def __init__(self, total):
        self.lock = threading.Lock()
        self.total, self.done = total, 0
        self.faults = collections.Counter()          # (kind, role) -> count
        self.events = []
        self.score = collections.Counter()           # "W", "D", "L", "*"
        self.worst_overrun = None                    # ms, largest elapsed - clock
        self.ponder_hits = 0
        self.ponder_stops = []                       # ms from "stop" to the ponder search's bestmove
        self.records = {}
        self.think = collections.Counter()           # role -> seconds spent searching
        self.moves = collections.Counter()           # role -> moves searched

    def fault(self, kind, role, game, detail):
        with self.lock:
            self.faults[kind, role] += 1
            where = "end of run" if game is None else "game %d" % (game + 1)
            event = "%s, %s: %s: %s" % (where, role, KIND_NAMES[kind], detail)
            self.events.append(event)
        print("  " + event, file=sys.stderr, flush=True)

    def overrun(self, ms):
        with self.lock:
            if self.worst_overrun is None or ms > self.worst_overrun:
                self.worst_overrun = ms

    def total_faults(self):
        return sum(self.faults.values())


# ---------------------------------------------------------------------- games
class Config:
    pass


def ensure_ready(role, eng, stats, game):
    """Starts or resets an engine for a new game; False when it cannot play."""
    for _ in range(2):
        try:
            if eng.alive():
                eng.send("ucinewgame")
                odd = eng.sync()
            else:
                odd = eng.start()
            for line in odd:
                stats.fault("malformed", role, game, "unexpected line %r" % line)
            return True
        except EngineFault as e:
            stats.fault(e.kind, role, game, e.detail)
            eng.kill()
    return False


def legal_in(move, judged, judge_all):
    return move in judged or (not judge_all and len(move) == 5 and move[4] in "rbn" and move[:4] + "q" in judged)


def stop_pondering(role, eng, stats, game):
    """Ends a ponder search with "stop" and reads its bestmove; returns when the stop was sent."""
    start = eng.send("stop")
    while True:
        line, stamp = eng.read(start + 5.0, "bestmove after stop")
        if line.startswith("bestmove"):
            break
        if not line.startswith("info "):
            stats.fault("malformed", role, game, "line during ponder search %r" % line)
    if not re.fullmatch(r"bestmove (\S+)(?: ponder (\S+))?", line):
        stats.fault("malformed", role, game, "bestmove line %r" % line)
    with stats.lock:
        stats.ponder_stops.append((stamp - start) * 1000.0)
    return start


def play_game(game, seats, judge, cfg, stats):
    ponders = {}             # side -> the reply its engine ponders on
    roles = {}
    try:
        return play_moves(game, seats, judge, cfg, stats, ponders, roles)
    finally:
        # The game is over: a ponder search still running ends now.
        for white in ponders:
            eng = seats[roles[white]]
            if eng.alive():
                try:
                    stop_pondering(roles[white], eng, stats, game)
                except EngineFault as e:
                    stats.fault(e.kind, roles[white], game, e.detail + " at the end of the game")
                    eng.kill()


def play_moves(game, seats, judge, cfg, stats, ponders, roles):
    fen, book = cfg.openings[(game // 2) % len(cfg.openings)] if cfg.openings else (None, [])
    engine_white = game % 2 == 0
    roles.update({True: "engine" if engine_white else "opponent", False: "opponent" if engine_white else "engine"})
    start = Board(fen or START_FEN, cfg.chess960)
    rec = {"game": game, "fen": fen, "start": start, "moves": [], "san": [], "plies": 0,
           "white": seats[roles[True]].name, "black": seats[roles[False]].name}

    def finish(result, reason):
        rec["result"], rec["reason"] = result, reason
        return rec

    def lose(white, reason):
        return finish("0-1" if white else "1-0", reason)

    for white in (True, False):
        if not ensure_ready(roles[white], seats[roles[white]], stats, game):
            return lose(white, "%s could not start" % roles[white])
        rec["white" if white else "black"] = seats[roles[white]].name
    prefix = "position fen " + (start.fen() if cfg.chess960 else fen) if fen else "position startpos"
    board, moves, reps = start, rec["moves"], collections.Counter()
    clocks = {True: cfg.base, False: cfg.base}
    pending_ponder = None
    book = list(book)
    while True:
        position = prefix + (" moves " + " ".join(moves) if moves else "")
        try:
            judged = judge.perft1(position)
        except EngineFault as e:
            stats.fault("judge", "judge", game, e.detail)
            judge.kill()
            return finish("*", "judge error")
        mine = board.legal()
        expect = set(mine) if cfg.judge_all else {m for m in mine if len(m) == 4 or m[4] == "q"}
        if set(judged) != expect or len(judged) != len(expect):
            stats.fault("mismatch", "judge", game, "%s: judge only %s, script only %s, judge list %d moves"
                        % (board.fen(), sorted(set(judged) - expect), sorted(expect - set(judged)), len(judged)))
            return finish("*", "judge mismatch")
        if pending_ponder:
            role, move, ponder = pending_ponder
            if not legal_in(ponder, judged, cfg.judge_all):
                stats.fault("ponder", role, game, "ponder move %s after %s is not legal" % (ponder, move))
            pending_ponder = None
        if not judged:
            return lose(board.white, "checkmate") if board.in_check() else finish("1/2-1/2", "stalemate")
        key = board.key(mine)
        reps[key] += 1
        if reps[key] >= 3:
            return finish("1/2-1/2", "threefold repetition")
        if board.halfmove >= 100:
            return finish("1/2-1/2", "fifty-move rule")
        if board.insufficient():
            return finish("1/2-1/2", "insufficient material")
        if book:
            move = book.pop(0)
            if not legal_in(move, judged, cfg.judge_all):
                stats.fault("judge", "judge", game, "opening move %s is illegal in %s" % (move, board.fen()))
                return finish("*", "bad opening")
        else:
            if rec["plies"] >= cfg.max_plies:
                return finish("1/2-1/2", "max plies")
            white = board.white
            role, eng = roles[white], seats[roles[white]]
            pondered = ponders.pop(white, None)
            for line in eng.drain():
                if pondered is None:
                    stats.fault("malformed", role, game, "line after bestmove %r" % line)
                elif not line.startswith("info "):
                    stats.fault("malformed", role, game, "line during ponder search %r" % line)
            left = clocks[white]
            go = "go wtime %d btime %d winc %d binc %d" % (int(clocks[True] * 1000), int(clocks[False] * 1000),
                                                          cfg.inc_ms, cfg.inc_ms)
            if cfg.nodes[role]:
                go += " nodes %d" % cfg.nodes[role]
            allowed = max(5.0, 3.0 * left + 2.0)
            try:
                if pondered is None:
                    eng.send(position)
                    start_clock = sent = eng.send(go)
                elif moves[-1] == pondered:
                    with stats.lock:
                        stats.ponder_hits += 1
                    start_clock = sent = eng.send("ponderhit")
                else:
                    # The clock runs from the other side's move on, through
                    # the wait for the ponder search's bestmove.
                    start_clock = stop_pondering(role, eng, stats, game)
                    eng.send(position)
                    sent = eng.send(go)
                while True:
                    line, stamp = eng.read(sent + allowed, "bestmove")
                    words = line.split()
                    if words[:1] == ["bestmove"]:
                        break
                    if not line.startswith("info "):
                        stats.fault("malformed", role, game, "line during search %r" % line)
            except EngineFault as e:
                limit = " (%.1f s allowed)" % allowed if e.kind == "hang" else ""
                stats.fault(e.kind, role, game, "%s%s in %s" % (e.detail, limit, board.fen()))
                eng.kill()
                return lose(white, e.kind)
            form = re.fullmatch(r"bestmove (\S+)(?: ponder (\S+))?", line)
            if not form:
                stats.fault("malformed", role, game, "bestmove line %r" % line)
            move = words[1] if len(words) > 1 else "(none)"
            elapsed = stamp - start_clock
            with stats.lock:
                stats.think[role] += elapsed
                stats.moves[role] += 1
            clocks[white] -= elapsed
            stats.overrun((elapsed - left) * 1000.0)
            if clocks[white] * 1000.0 < -cfg.margin_ms:
                stats.fault("forfeit", role, game, "%.1f ms over with %.1f ms on the clock (%s)"
                            % ((elapsed - left) * 1000.0, left * 1000.0, board.fen()))
                if board.bare_king(not white):
                    return finish("1/2-1/2", "time forfeit, no mating material")
                return lose(white, "time forfeit")
            clocks[white] += cfg.inc
            if not legal_in(move, judged, cfg.judge_all):
                stats.fault("illegal", role, game, "bestmove %s in %s" % (move, board.fen()))
                return lose(white, "illegal move " + move)
            if form and form.group(2):
                pending_ponder = (role, move, form.group(2))
                after = board.play(move)
                if cfg.ponder and not cfg.nodes[role] and form.group(2) in after.legal():
                    # The other side thinks; this engine ponders on its reply.
                    try:
                        eng.send(prefix + " moves " + " ".join(moves + [move, form.group(2)]))
                        eng.send("go ponder wtime %d btime %d winc %d binc %d"
                                 % (int(clocks[True] * 1000), int(clocks[False] * 1000), cfg.inc_ms, cfg.inc_ms))
                    except EngineFault as e:
                        stats.fault(e.kind, role, game, e.detail)
                        eng.kill()
                        return lose(white, e.kind)
                    ponders[white] = form.group(2)
            rec["plies"] += 1
        rec["san"].append(board.san(move, mine))
        board = board.play(move)
        moves.append(move)


def worker(jobs, cfg, stats):
    seats = {"engine": Engine("engine", cfg.engine_cmd, cfg.engine_opts),
             "opponent": Engine("opponent", cfg.opponent_cmd, cfg.opponent_opts)}
    judge = Engine("judge", cfg.judge_cmd, cfg.judge_opts)
    try:
        while True:
            try:
                game = jobs.get_nowait()
            except queue.Empty:
                break
            rec = None
            if not judge.alive():
                try:
                    judge.start()
                except EngineFault as e:
                    stats.fault("judge", "judge", game, e.detail)
                    judge.kill()
                    rec = {"game": game, "fen": None, "start": Board(chess960=cfg.chess960), "moves": [], "san": [], "plies": 0,
                           "white": "?", "black": "?", "result": "*", "reason": "judge error"}
            rec = rec or play_game(game, seats, judge, cfg, stats)
            r = rec["result"]
            mine = "*" if r == "*" else "D" if r == "1/2-1/2" else "W" if (r == "1-0") == (game % 2 == 0) else "L"
            with stats.lock:
                stats.score[mine] += 1
                stats.done += 1
                stats.records[game] = rec
                s = stats.score
                white, black = ("engine", "opponent") if game % 2 == 0 else ("opponent", "engine")
                print("game %d/%d (%d done): %s (%s) - %s (%s)  %s  %d plies  %s   [engine W %d D %d L %d]"
                      % (game + 1, stats.total, stats.done, rec["white"], white, rec["black"], black, r,
                         rec["plies"], rec["reason"], s["W"], s["D"], s["L"]), file=sys.stderr, flush=True)
    finally:
        for role, eng in list(seats.items()) + [("judge", judge)]:
            fault = eng.quit()
            if fault:
                stats.fault(fault.kind, role, None, fault.detail)


# ------------------------------------------------------------------- output
def write_pgn(path, cfg, stats):
    terminations = (("max plies", "adjudication"), ("time forfeit", "time forfeit"), ("illegal", "rules infraction"),
                    ("crash", "abandoned"), ("hang", "abandoned"), ("engine could", "abandoned"),
                    ("opponent could", "abandoned"), ("judge", "unterminated"), ("bad opening", "unterminated"))
    today = datetime.date.today().strftime("%Y.%m.%d")
    with open(path, "w") as out:
        with stats.lock:
            records = dict(stats.records)
        for game in sorted(records):
            rec = records[game]
            reason = rec["reason"]
            term = next((t for prefix, t in terminations if reason.startswith(prefix)), "normal")
            tags = [("Event", "selfplay"), ("Site", "?"), ("Date", today), ("Round", str(game + 1)),
                    ("White", rec["white"]), ("Black", rec["black"]), ("Result", rec["result"]),
                    ("TimeControl", cfg.tc), ("Termination", term), ("PlyCount", str(len(rec["san"])))]
            if cfg.chess960:
                tags += [("Variant", "chess960")]
            if rec["fen"]:
                tags += [("SetUp", "1"), ("FEN", rec["start"].fen() if cfg.chess960 else rec["fen"])]
            for tag, value in tags:
                out.write('[%s "%s"]\n' % (tag, value.replace("\\", "\\\\").replace('"', '\\"')))
            out.write("\n")
            board = rec["start"]
            number, white = board.fullmove, board.white
            tokens = [] if white else ["%d..." % number]
            for san in rec["san"]:
                if white:
                    tokens.append("%d." % number)
                else:
                    number += 1
                tokens.append(san)
                white = not white
            tokens += ["{%s}" % reason, rec["result"]]
            line = ""
            for tok in tokens:
                if line and len(line) + 1 + len(tok) > 79:
                    out.write(line + "\n")
                    line = tok
                else:
                    line = line + " " + tok if line else tok
            out.write(line + "\n\n")


def elo_of(score):
    """The logistic Elo difference of a score in (0, 1); +-inf at the ends."""
    if score <= 0.0:
        return float("-inf")
    if score >= 1.0:
        return float("inf")
    return -400.0 * math.log10(1.0 / score - 1.0)


def elo_estimate(wins, draws, losses):
    """(score, Elo difference, 95 % margin of the difference) of a result,
    the margin from the trinomial variance of the per-game score."""
    n = wins + draws + losses
    if n == 0:
        return None
    score = (wins + 0.5 * draws) / n
    variance = (wins * (1.0 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    half = 1.959964 * math.sqrt(variance / n)
    low, high = elo_of(score - half), elo_of(score + half)
    margin = (high - low) / 2.0 if math.isfinite(low) and math.isfinite(high) else float("inf")
    return score, elo_of(score) + 0.0, margin


def elo_text(value):
    return ("%+.0f" % value) if math.isfinite(value) else ("+inf" if value > 0 else "-inf")


def summary(cfg, stats):
    s, f = stats.score, stats.faults
    lines = ["games              %d of %d" % (stats.done, stats.total),
             "engine under test  %s%s" % (shlex.join(cfg.engine_cmd), describe(cfg.engine_opts, cfg.nodes["engine"])),
             "opponent           %s%s" % (shlex.join(cfg.opponent_cmd),
                                          describe(cfg.opponent_opts, cfg.nodes["opponent"])),
             "time control       %s (margin %g ms)%s" % (cfg.tc, cfg.margin_ms, ", pondering" if cfg.ponder else ""),
             "wins/draws/losses  %d / %d / %d%s" % (s["W"], s["D"], s["L"],
                                                    "  (aborted %d)" % s["*"] if s["*"] else "")]
    estimate = elo_estimate(s["W"], s["D"], s["L"])
    if estimate:
        score, diff, margin = estimate
        lines.append("score              %.1f %%" % (100.0 * score))
        lines.append("Elo difference     %s +- %s (95 %%)" % (elo_text(diff), "%.0f" % margin if math.isfinite(margin)
                                                              else "inf"))
        if cfg.rating is not None:
            lines.append("implied Elo        %s (opponent %d)" % ("%.0f" % (cfg.rating + diff) if math.isfinite(diff)
                                                                 else elo_text(diff), cfg.rating))
    for role in ("engine", "opponent"):
        if stats.moves[role]:
            lines.append("%-18s %.0f ms a move over %d moves" % ("time " + role, 1000.0 * stats.think[role]
                                                                / stats.moves[role], stats.moves[role]))
    for kind, label in FAULT_KINDS:
        parts = ["%s %d" % (role, f[kind, role]) for role in ("engine", "opponent", "judge") if f[kind, role]]
        total = sum(f[kind, role] for role in ("engine", "opponent", "judge"))
        lines.append("%-18s %d%s" % (label, total, "  (" + ", ".join(parts) + ")" if parts else ""))
        if kind == "forfeit":
            worst = stats.worst_overrun
            lines.append("%-18s %s" % ("worst overrun ms", "none" if worst is None else "%.1f" % max(0.0, worst)
                                       + ("" if worst > 0 else "  (closest: %.1f ms left)" % -worst)))
    if cfg.ponder:
        stops = sorted(stats.ponder_stops)
        lines.append("ponder hits/stops  %d / %d" % (stats.ponder_hits, len(stops)))
        if stops:
            lines.append("stop to bestmove   median %.1f ms, 99th percentile %.1f ms, worst %.1f ms"
                         % (stops[len(stops) // 2], stops[min(len(stops) - 1, (len(stops) * 99 + 99) // 100 - 1)],
                            stops[-1]))
    if stats.events:
        lines.append("faults:")
        lines += ["  " + e for e in stats.events[:50]]
        if len(stats.events) > 50:
            lines.append("  ... %d more" % (len(stats.events) - 50))
    print("\n".join(lines), flush=True)


# --------------------------------------------------------------------- main
def read_openings(path, chess960=False):
    openings = []
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#")[0].strip()
            if not text:
                continue
            if "/" in text:
                fields = text.split()
                fen, moves = " ".join(fields[:6]), fields[6:]
                if moves and moves[0] == "moves":
                    moves = moves[1:]
            else:
                fen, moves = None, text.split()
            try:
                board = Board(fen or START_FEN, chess960)
                for m in moves:
                    if m not in board.legal():
                        raise ValueError("illegal move %s" % m)
                    board = board.play(m)
            except ValueError as e:
                sys.exit("%s:%d: %s" % (path, number, e))
            openings.append((fen, moves))
    if not openings:
        sys.exit("%s: no openings" % path)
    return openings


def describe(options, nodes):
    """The options set on an engine and its node cap, for the summary."""
    parts = ["%s=%s" % o for o in options] + (["nodes %d" % nodes] if nodes else [])
    return "  (" + ", ".join(parts) + ")" if parts else ""


def parse_options(items, what):
    out = []
    for item in items:
        if "=" not in item:
            sys.exit("%s must be NAME=VALUE: %r" % (what, item))
        out.append(tuple(item.split("=", 1)))
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default_engine = os.path.join(root, "build", "tavrilo")
    ap = argparse.ArgumentParser(description="Plays UCI games over pipes and counts faults.")
    ap.add_argument("--engine", default=default_engine, help="engine under test (default build/tavrilo)")
    ap.add_argument("--opponent", default="self", help="self, stockfish or a PATH (default self)")
    ap.add_argument("--judge", default=None, help="perft judge binary (default: the --engine binary)")
    ap.add_argument("--games", type=int, default=10)
    ap.add_argument("--tc", default="10+0.1", help="BASE+INC in seconds (default 10+0.1)")
    ap.add_argument("--margin-ms", type=float, default=0.0, help="overrun allowed before a forfeit")
    ap.add_argument("--openings", help="file: one FEN or move list (from the start) per line")
    ap.add_argument("--elo", type=int, default=1350, help="UCI_Elo of --opponent stockfish")
    ap.add_argument("--max-plies", type=int, default=400, help="engine moves before a draw is declared")
    ap.add_argument("--pgn", help="write the games to this PGN file")
    ap.add_argument("--concurrency", type=int, default=1, help="games played in parallel")
    ap.add_argument("--log", help="write every line sent and received to this file")
    ap.add_argument("--ponder", action="store_true", help="both sides ponder, as interfaces have them do")
    ap.add_argument("--engine-option", action="append", default=[], metavar="NAME=VALUE")
    ap.add_argument("--opponent-option", action="append", default=[], metavar="NAME=VALUE")
    ap.add_argument("--engine-nodes", type=int, default=0, help="caps each engine search at N nodes")
    ap.add_argument("--opponent-nodes", type=int, default=0, help="caps each opponent search at N nodes")
    ap.add_argument("--opponent-rating", type=int, help="the opponent's rating, for the implied Elo")
    ap.add_argument("--chess960", action="store_true", help="play Chess960 (UCI_Chess960 on both sides and the judge)")
    ap.add_argument("--chess960-seed", type=int, default=1, help="draws the start positions without --openings")
    a = ap.parse_args()
    if a.judge is None:
        a.judge = a.engine

    cfg = Config()
    m = re.fullmatch(r"(\d+(?:\.\d*)?)\+(\d+(?:\.\d*)?)", a.tc)
    if not m or float(m.group(1)) <= 0:
        ap.error("--tc must be BASE+INC in seconds, e.g. 10+0.1")
    cfg.tc, cfg.base, cfg.inc = a.tc, float(m.group(1)), float(m.group(2))
    cfg.inc_ms = int(round(cfg.inc * 1000))
    cfg.margin_ms, cfg.max_plies = a.margin_ms, a.max_plies
    if a.games < 1 or a.concurrency < 1:
        ap.error("--games and --concurrency must be at least 1")
    if a.engine_nodes < 0 or a.opponent_nodes < 0:
        ap.error("--engine-nodes and --opponent-nodes must not be negative")
    cfg.nodes = {"engine": a.engine_nodes, "opponent": a.opponent_nodes}
    cfg.rating = a.opponent_rating
    cfg.engine_cmd = shlex.split(a.engine)
    cfg.ponder = a.ponder
    cfg.engine_opts = parse_options(a.engine_option, "--engine-option")
    cfg.opponent_opts = parse_options(a.opponent_option, "--opponent-option")
    if a.opponent == "self":
        cfg.opponent_cmd = list(cfg.engine_cmd)
    elif a.opponent == "stockfish":
        cfg.opponent_cmd = ["/usr/games/stockfish"]
        cfg.opponent_opts = [("Threads", "1"), ("Hash", "16"), ("UCI_LimitStrength", "true"),
                             ("UCI_Elo", str(a.elo))] + cfg.opponent_opts
        if cfg.rating is None:
            cfg.rating = a.elo
    else:
        cfg.opponent_cmd = shlex.split(a.opponent)
    if cfg.ponder:
        cfg.engine_opts.append(("Ponder", "true"))
        cfg.opponent_opts.append(("Ponder", "true"))
    cfg.judge_cmd = shlex.split(a.judge)
    cfg.judge_opts = []
    cfg.chess960 = a.chess960
    if cfg.chess960:
        for opts in (cfg.engine_opts, cfg.opponent_opts, cfg.judge_opts):
            opts.append(("UCI_Chess960", "true"))
    cfg.openings = read_openings(a.openings, cfg.chess960) if a.openings else None
    if cfg.chess960 and not cfg.openings:
        import random
        numbers = random.Random(a.chess960_seed).sample(range(960), min(960, (a.games + 1) // 2))
        cfg.openings = [(chess960_start(n), []) for n in numbers]

    global LOG
    if a.log:
        LOG = open(a.log, "w", buffering=1)

    # Does the judge list underpromotions?  Ask it about a pawn on a7.
    probe = Engine("judge", cfg.judge_cmd)
    try:
        probe.start()
        listed = probe.perft1("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1")
    except EngineFault as e:
        sys.exit("judge does not work: %s" % e.detail)
    finally:
        probe.quit()
    cfg.judge_all = "a7a8n" in listed
    print("judge %s: %s promotions" % (shlex.join(cfg.judge_cmd), "all" if cfg.judge_all else "queen-only"),
          file=sys.stderr, flush=True)

    stats = Stats(a.games)
    jobs = queue.Queue()
    for game in range(a.games):
        jobs.put(game)
    threads = [threading.Thread(target=worker, args=(jobs, cfg, stats), daemon=True)
               for _ in range(min(a.concurrency, a.games))]
    def interrupt(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, interrupt)
    signal.signal(signal.SIGTERM, interrupt)
    for t in threads:
        t.start()
    try:
        for t in threads:
            while t.is_alive():
                t.join(0.2)
    except KeyboardInterrupt:
        print("interrupted: killing the engines", file=sys.stderr)
        for proc in PROCESSES:
            if proc.poll() is None:
                proc.kill()
        stats.events.append("interrupted")
        if a.pgn:
            write_pgn(a.pgn, cfg, stats)
        summary(cfg, stats)
        sys.exit(130)
    if a.pgn:
        write_pgn(a.pgn, cfg, stats)
    summary(cfg, stats)
    sys.exit(0 if stats.total_faults() == 0 else 1)


if __name__ == "__main__":
    main()
