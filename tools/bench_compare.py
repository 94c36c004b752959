#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures Tavrilo's speed beside peers, in one run on one machine.

  python3 tools/bench_compare.py [--engine build/tavrilo] [--base OTHER]
                                 [--runs 3] [--movetime 1000]

Reports, each as the median of --runs rounds taken in turn (so that the
load of a shared machine falls on all of them alike):
  - the node rate of `tavrilo bench`, and of an older build given by --base
    (for example one of the commit that introduced the bench signature);
  - the node rate that Debian's ethereal-chess reports for `go movetime`
    searches of the same bench positions, one thread, 32 MB of hash;
  - the time of `go perft 6` from the start position, ours against Debian's
    stockfish.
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


def perft_time(command, depth):
    """(nodes, seconds) of `go perft depth` from the start position, timed
    from the command to the total line."""
    engine = Uci(command)
    engine.send("uci")
    engine.until("uciok")
    engine.send("isready")
    engine.until("readyok")
    engine.send("position startpos")
    start = time.perf_counter()
    engine.send("go perft %d" % depth)
    lines = engine.until("Nodes searched")
    seconds = time.perf_counter() - start
    engine.close()
    return int(lines[-1].split(":")[1]), seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "tavrilo"))
    parser.add_argument("--base", help="an older tavrilo binary to compare bench rates with")
    parser.add_argument("--ethereal", default=shutil.which("ethereal-chess") or "/usr/games/ethereal-chess")
    parser.add_argument("--stockfish", default=shutil.which("stockfish") or "/usr/games/stockfish")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--movetime", type=int, default=1000, help="milliseconds per ethereal search")
    parser.add_argument("--perft-depth", type=int, default=6)
    args = parser.parse_args()

    positions = bench_positions()
    have_base = bool(args.base)
    have_ethereal = os.access(args.ethereal, os.X_OK)
    have_stockfish = os.access(args.stockfish, os.X_OK)
    results = {key: [] for key in ("ours", "base", "ethereal", "perft_ours", "perft_stockfish")}

    for run in range(1, args.runs + 1):
        nodes, ms, nps = our_bench(args.engine)
        results["ours"].append(nps)
        print("run %d  tavrilo bench: %d nodes, %d ms, %d nps" % (run, nodes, ms, nps))
        if have_base:
            nodes, ms, nps = our_bench(args.base)
            results["base"].append(nps)
            print("run %d  base bench:    %d nodes, %d ms, %d nps" % (run, nodes, ms, nps))
        if have_ethereal:
            nodes, ms, nps = ethereal_rate(args.ethereal, positions, args.movetime)
            results["ethereal"].append(nps)
            print("run %d  ethereal movetime %d over %d positions: %d nodes, %d ms, %d nps"
                  % (run, args.movetime, len(positions), nodes, ms, nps))
        nodes, seconds = perft_time([args.engine], args.perft_depth)
        results["perft_ours"].append(seconds)
        print("run %d  tavrilo perft %d: %d nodes, %.3f s" % (run, args.perft_depth, nodes, seconds))
        if have_stockfish:
            nodes, seconds = perft_time([args.stockfish], args.perft_depth)
            results["perft_stockfish"].append(seconds)
            print("run %d  stockfish perft %d: %d nodes, %.3f s" % (run, args.perft_depth, nodes, seconds))
        sys.stdout.flush()

    median = {key: statistics.median(values) for key, values in results.items() if values}
    print()
    # Each round's ratio is taken from runs made minutes apart at most, so its
    # median is steadier than the ratio of the medians on a machine whose
    # speed drifts.
    def round_ratios(top, bottom):
        return ", ".join("%.2f" % (a / b) for a, b in zip(results[top], results[bottom]))

    if have_base:
        print("ours/base by round:           " + round_ratios("ours", "base"))
    if have_ethereal:
        print("ours/ethereal by round:       " + round_ratios("ours", "ethereal"))
    if have_stockfish:
        print("stockfish/ours perft by round: " + round_ratios("perft_stockfish", "perft_ours"))
    print("medians of %d runs:" % args.runs)
    print("  tavrilo bench        %10.0f nps" % median["ours"])
    if have_base:
        print("  base bench           %10.0f nps   ratio ours/base     %.2f"
              % (median["base"], median["ours"] / median["base"]))
    if have_ethereal:
        print("  ethereal movetime    %10.0f nps   ratio ours/ethereal %.2f"
              % (median["ethereal"], median["ours"] / median["ethereal"]))
    print("  tavrilo perft %d      %10.3f s" % (args.perft_depth, median["perft_ours"]))
    if have_stockfish:
        print("  stockfish perft %d    %10.3f s     ratio stockfish/ours %.2f"
              % (args.perft_depth, median["perft_stockfish"], median["perft_stockfish"] / median["perft_ours"]))


if __name__ == "__main__":
    main()
