#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures what more search threads give, in one run on one machine.

  python3 tools/threads_bench.py [--engine build/tavrilo] [--threads 1,2,4,8]
                                 [--depth 11] [--rounds 1] [--hash 64]

Searches each bench position to --depth at every thread count, the counts
taken in turn for each position (so that the load of a shared machine falls
on all of them alike), each search on an emptied table. Reports for each
thread count:
  - the node rate over all the searches (all threads' nodes over the wall
    time from go to bestmove) and its ratio to the first count;
  - the median over the positions of the time to reach the depth, as a ratio
    to the first count's time for the same position (below 1 is faster),
    and the total time.
Positions that the first count searches in under --min-ms are left out of
the time ratios, since their times are mostly the cost of starting.
"""

import argparse
import os
import re
import statistics
import sys
import time

from bench_compare import ROOT, Uci, bench_positions


def search(engine, position, depth, hash_mb):
    """(milliseconds, nodes) of one search on a cleared table."""
    engine.send("setoption name Hash value %d" % hash_mb)
    engine.send(position)
    engine.send("isready")
    engine.until("readyok")
    start = time.monotonic()
    engine.send("go depth %d" % depth)
    lines = engine.until("bestmove")
    ms = (time.monotonic() - start) * 1000
    nodes = int(re.match(r"info nodes (\d+)", lines[-2]).group(1))
    return ms, nodes


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--engine", default=os.path.join(ROOT, "build", "tavrilo"))
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--depth", type=int, default=11)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--hash", type=int, default=64)
    ap.add_argument("--min-ms", type=float, default=50)
    ap.add_argument("--positions", type=int, default=0, help="only the first N bench positions")
    args = ap.parse_args()
    counts = [int(n) for n in args.threads.split(",")]
    positions = bench_positions()
    if args.positions > 0:
        positions = positions[: args.positions]

    engines = {}
    for n in counts:
        engines[n] = Uci([args.engine])
        engines[n].send("setoption name Threads value %d" % n)
    times = {n: [] for n in counts}
    nodes = {n: 0 for n in counts}
    for r in range(args.rounds):
        for i, position in enumerate(positions):
            row = []
            # Each round starts the turn at another count.
            order = counts[r % len(counts):] + counts[: r % len(counts)]
            results = {}
            for n in order:
                results[n] = search(engines[n], position, args.depth, args.hash)
            for n in counts:
                ms, searched = results[n]
                times[n].append(ms)
                nodes[n] += searched
                row.append("%d: %7.0f ms %10d" % (n, ms, searched))
            print("round %d position %2d  %s" % (r + 1, i + 1, "  ".join(row)), flush=True)
    for e in engines.values():
        e.close()

    first = counts[0]
    kept = [k for k, t in enumerate(times[first]) if t >= args.min_ms]
    print("\n%d searches per count, %d of them of at least %.0f ms with %d thread(s)" %
          (len(times[first]), len(kept), args.min_ms, first))
    base_rate = nodes[first] / sum(times[first]) * 1000
    print("threads   node rate   ratio   median time ratio   total time")
    for n in counts:
        rate = nodes[n] / sum(times[n]) * 1000
        ratios = [times[n][k] / times[first][k] for k in kept]
        median = statistics.median(ratios) if ratios else float("nan")
        print("%7d %11.0f %7.2f %19.3f %10.1f s" % (n, rate, rate / base_rate, median, sum(times[n]) / 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main())
