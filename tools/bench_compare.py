#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures Tavrilo's speed beside peers, in one run on one machine.

  python3 tools/bench_compare.py [--engine build/tavrilo] [--base OTHER ...]
                                 [--runs 3] [--movetime 1000] [--perft-depth 6]

Reports, each as the median of --runs rounds taken in turn (so that the
load of a shared machine falls on all of them alike):
  - the node rate of `tavrilo bench`, and of each other build given by
    --base (which may be repeated: an older commit's build, the plain build
    beside a profile-guided one, another compiler's);
  - the node rate that Debian's ethereal-chess reports for `go movetime`
    searches of the same bench positions, one thread, 32 MB of hash;
  - the time of `go perft 6` from the start position and from two
    middlegame positions of the bench (a closed King's Indian and a Queen's
    Gambit), ours against Debian's stockfish; both count the same nodes
    there (this engine counts a promotion once, as the queen move, so
    positions with promotions near would differ).
The ratios printed at the end are ours divided by the peer's (for perft,
the peer's time divided by ours, so above 1 means faster). A peer that is
not installed is skipped.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def bench_positions():
    """The position commands of our bench, read from its source."""
    with open(os.path.join(ROOT, "uci", "Bench.cpp"), encoding="utf-8") as f:
        return re.findall(r'^\s*"(position [^"\\]*)(?:\\n)?"', f.read(), re.MULTILINE)


def our_bench(binary):
    """(nodes, milliseconds, nodes per second) of `binary bench`."""
    out = subprocess.run([binary, "bench"], capture_output=True, text=True, check=True).stdout
    nodes = int(re.search(r"Nodes searched: (\d+)", out).group(1))
    ms = int(re.search(r"Time \(ms\): (\d+)", out).group(1))
    nps = int(re.search(r"Nodes/second: (\d+)", out).group(1))
    return nodes, ms, nps


class Uci:
    """A UCI engine over pipes, one line at a time."""

    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, prefix):
        """Lines read up to and including the first that starts with prefix."""
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("engine ended before " + prefix)
            line = line.rstrip("\r\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()


def ethereal_rate(binary, positions, movetime):
    """Total nodes / total time over go movetime searches, from the last info
    line of each search that reports both."""
    engine = Uci([binary])
    engine.send("uci")
    engine.until("uciok")
    engine.send("setoption name Threads value 1")
    engine.send("setoption name Hash value 32")
    nodes = ms = 0
    for position in positions:
        engine.send("ucinewgame")
        engine.send("isready")
        engine.until("readyok")
        engine.send(position)
        engine.send("go movetime %d" % movetime)
        last = None
        for line in engine.until("bestmove"):
            n = re.search(r"\bnodes (\d+)", line)
            t = re.search(r"\btime (\d+)", line)
            if n and t:
                last = (int(n.group(1)), int(t.group(1)))
        if last:  # a mate or stalemate at the root reports nothing
            nodes += last[0]
            ms += last[1]
    engine.close()
    return nodes, ms, nodes * 1000 // max(ms, 1)


# The perft positions: the start and two middlegames of the bench.
PERFT_POSITIONS = [
    ("start", "position startpos"),
    ("kid", "position fen r1bq1rk1/pppnn1bp/3p2p1/3Pp3/2P1Pp2/2N2P2/PP2BBPP/R2QNRK1 w - - 0 13"),
    ("qgd", "position fen 2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 12"),
]


def perft_time(command, depth, position="position startpos"):
    """(nodes, seconds) of `go perft depth` from the position, timed from the
    command to the total line."""
    engine = Uci(command)
    engine.send("uci")
    engine.until("uciok")
    engine.send("isready")
    engine.until("readyok")
    engine.send(position)
    start = time.perf_counter()
    engine.send("go perft %d" % depth)
    lines = engine.until("Nodes searched")
    seconds = time.perf_counter() - start
    engine.close()
    return int(lines[-1].split(":")[1]), seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "tavrilo"))
    parser.add_argument("--base", action="append", default=[],
                        help="another tavrilo binary to compare bench rates with (may be repeated)")
    parser.add_argument("--ethereal", default=shutil.which("ethereal-chess") or "/usr/games/ethereal-chess")
    parser.add_argument("--stockfish", default=shutil.which("stockfish") or "/usr/games/stockfish")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--movetime", type=int, default=1000, help="milliseconds per ethereal search")
    parser.add_argument("--perft-depth", type=int, default=6)
    parser.add_argument("--perft-positions", default="start,kid,qgd",
                        help="which of start, kid and qgd to run perft from")
    args = parser.parse_args()

    positions = bench_positions()
    perfts = [(name, command) for name, command in PERFT_POSITIONS if name in args.perft_positions.split(",")]
    have_ethereal = os.access(args.ethereal, os.X_OK)
    have_stockfish = os.access(args.stockfish, os.X_OK)
    keys = ["ours", "ethereal"] + ["base%d" % k for k in range(len(args.base))]
    for name, _ in perfts:
        keys += ["perft_ours_" + name, "perft_stockfish_" + name]
    results = {key: [] for key in keys}

    for run in range(1, args.runs + 1):
        # The builds take turns starting, round by round.
        builds = [("ours", args.engine)] + [("base%d" % k, b) for k, b in enumerate(args.base)]
        shift = (run - 1) % len(builds)
        for key, binary in builds[shift:] + builds[:shift]:
            nodes, ms, nps = our_bench(binary)
            results[key].append(nps)
            print("run %d  bench of %s: %d nodes, %d ms, %d nps" % (run, binary, nodes, ms, nps))
        if have_ethereal:
            nodes, ms, nps = ethereal_rate(args.ethereal, positions, args.movetime)
            results["ethereal"].append(nps)
            print("run %d  ethereal movetime %d over %d positions: %d nodes, %d ms, %d nps"
                  % (run, args.movetime, len(positions), nodes, ms, nps))
        for name, command in perfts:
            nodes, seconds = perft_time([args.engine], args.perft_depth, command)
            results["perft_ours_" + name].append(seconds)
            print("run %d  tavrilo perft %d %s: %d nodes, %.3f s" % (run, args.perft_depth, name, nodes, seconds))
            if have_stockfish:
                nodes, seconds = perft_time([args.stockfish], args.perft_depth, command)
                results["perft_stockfish_" + name].append(seconds)
                print("run %d  stockfish perft %d %s: %d nodes, %.3f s" % (run, args.perft_depth, name, nodes,
                                                                         seconds))
        sys.stdout.flush()

    median = {key: statistics.median(values) for key, values in results.items() if values}
    print()
    # Each round's ratio is taken from runs made minutes apart at most, so its
    # median is steadier than the ratio of the medians on a machine whose
    # speed drifts.
    def round_ratios(top, bottom):
        return ", ".join("%.2f" % (a / b) for a, b in zip(results[top], results[bottom]))

    def round_median(top, bottom):
        return statistics.median(a / b for a, b in zip(results[top], results[bottom]))

    for k, binary in enumerate(args.base):
        print("ours/base%d by round:           %s" % (k, round_ratios("ours", "base%d" % k)))
    if have_ethereal:
        print("ours/ethereal by round:        " + round_ratios("ours", "ethereal"))
    if have_stockfish:
        for name, _ in perfts:
            print("stockfish/ours perft %-4s by round: %s"
                  % (name, round_ratios("perft_stockfish_" + name, "perft_ours_" + name)))
    print("medians of %d runs (ratio: median of the rounds' ratios):" % args.runs)
    print("  tavrilo bench        %10.0f nps   %s" % (median["ours"], args.engine))
    for k, binary in enumerate(args.base):
        print("  base%d bench          %10.0f nps   ratio ours/base%d    %.3f   %s"
              % (k, median["base%d" % k], k, round_median("ours", "base%d" % k), binary))
    if have_ethereal:
        print("  ethereal movetime    %10.0f nps   ratio ours/ethereal %.3f"
              % (median["ethereal"], round_median("ours", "ethereal")))
    for name, _ in perfts:
        print("  tavrilo perft %d %-4s %10.3f s" % (args.perft_depth, name, median["perft_ours_" + name]))
        if have_stockfish:
            print("  stockfish perft %d %-4s %8.3f s     ratio stockfish/ours %.3f"
                  % (args.perft_depth, name, median["perft_stockfish_" + name],
                     round_median("perft_stockfish_" + name, "perft_ours_" + name)))


if __name__ == "__main__":
    main()
