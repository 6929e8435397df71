#!/usr/bin/env python3
"""Whole-process runs of several commands taken in turn, round by round (the order reversed
every other round), each a fresh process: the median wall time and the median CPU time (user
and system of the process and its children) of each, and their ratios to the first command's.
CPU time is the steadier figure on a busy machine (waiting for a core is not in it); pin the
whole call to the cores wanted, e.g.

  taskset -c 3 bench/alternating_runs.py 20 pdftoppm 'pdftoppm -r 72 -f 1 -l 1 -singlefile in.pdf p' \\
      rastrum 'build/peerbench/tools/rastrum --threads 1 convert --page 1 in.pdf r.ppm'

and say the machine's load (uptime) beside the figures. Outputs are not compared here.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 4 or len(sys.argv) % 2 != 0:
        sys.exit("usage: alternating_runs.py ROUNDS LABEL COMMAND [LABEL COMMAND ...]")
    rounds = int(sys.argv[1])
    programs = [(sys.argv[i], sys.argv[i + 1]) for i in range(2, len(sys.argv), 2)]
    wall = {label: [] for label, _ in programs}
    cpu = {label: [] for label, _ in programs}
    for r in range(rounds):
        for label, command in programs if r % 2 == 0 else programs[::-1]:
            start = time.perf_counter()
            child = subprocess.Popen(shlex.split(command), stdout=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            wall[label].append(time.perf_counter() - start)
            cpu[label].append(usage.ru_utime + usage.ru_stime)
            if status != 0:
                sys.exit("%s failed (status %d): %s" % (label, status, command))
    first = programs[0][0]
    for label, _ in programs:
        w, c = statistics.median(wall[label]), statistics.median(cpu[label])
        s = sorted(cpu[label])
        print("  %-16s wall %.4f (x%.2f)  cpu %.4f (x%.2f, IQR %.4f-%.4f)  runs %d" %
              (label, w, w / statistics.median(wall[first]), c, c / statistics.median(cpu[first]),
               s[len(s) // 4], s[(3 * len(s)) // 4], len(s)))


if __name__ == "__main__":
    main()
