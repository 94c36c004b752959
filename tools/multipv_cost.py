#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What several lines cost: time and nodes to the same depth, by MultiPV.

Runs the bench positions (read from uci/Bench.cpp) through the real binary
with "go depth D" for each MultiPV value, the table cleared before each
position as the bench does, and prints per value the total time from the go
line to bestmove, the nodes, and both against the first value. Rounds are
taken in turn and the median round is shown.

    python3 tools/multipv_cost.py [--engine build/tavrilo] [--depth 9] [--lines 1 3 5] [--runs 3]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

from bench_compare import ROOT, bench_positions


class Engine:
    def __init__(self, path):
        self.process = subprocess.Popen([path, "--seed", "1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                sys.exit("the engine ended")
            line = line.rstrip("\r\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def quit(self):
        self.send("quit")
        self.process.wait(timeout=10)


def measure(engine, lines, positions, depth):
    """Seconds and nodes of all positions searched to depth with the given lines."""
    engine.send(f"setoption name MultiPV value {lines}")
    seconds, nodes = 0.0, 0
    for position in positions:
        engine.send("setoption name Clear Hash")
        engine.send(position)
        engine.send("isready")
        engine.until("readyok")
        start = time.perf_counter()
        engine.send(f"go depth {depth}")
        out = engine.until("bestmove")
        seconds += time.perf_counter() - start
        match = re.match(r"info nodes (\d+) nps", out[-2]) if len(out) >= 2 else None
        if match is None:
            sys.exit(f"no nodes line before bestmove for {position}")
        nodes += int(match.group(1))
    return seconds, nodes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "tavrilo"))
    parser.add_argument("--depth", type=int, default=9)
    parser.add_argument("--lines", type=int, nargs="+", default=[1, 3, 5])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    positions = bench_positions()
    engine = Engine(args.engine)
    results = {k: [] for k in args.lines}
    for _ in range(args.runs):
        for k in args.lines:
            results[k].append(measure(engine, k, positions, args.depth))
    engine.quit()

    base = args.lines[0]
    base_seconds = statistics.median(s for s, _ in results[base])
    base_nodes = results[base][0][1]
    print(f"{len(positions)} bench positions to depth {args.depth}, median of {args.runs} rounds")
    print(f"{'MultiPV':>8} {'seconds':>9} {'x time':>7} {'nodes':>12} {'x nodes':>8}")
    for k in args.lines:
        seconds = statistics.median(s for s, _ in results[k])
        nodes = results[k][0][1]
        print(f"{k:>8} {seconds:>9.3f} {seconds / base_seconds:>7.2f} {nodes:>12} {nodes / base_nodes:>8.2f}")


if __name__ == "__main__":
    main()
