#!/usr/bin/python3
"""Plots requests/s against connections from basket_throughput.sh's results.

Usage: bench/plot_throughput.py RESULTS PNG  (Debian's /usr/bin/python3)

RESULTS is the file BENCH_RESULTS named: one line per measurement with
lines, connections, basket and static requests/s, basket and static p99 (ms).
Draws one curve per basket size and one per static page of that size's bytes.
Needs matplotlib (Debian package python3-matplotlib).
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read(path):
    rows = {}
    with open(path) as results:
        for line in results:
            fields = line.split()
            if len(fields) < 4:
                continue
            lines, connections = int(fields[0]), int(fields[1])
            basket, static = float(fields[2]), float(fields[3])
            if basket <= 0 or static <= 0:
                continue  # a point wrk could not measure
            rows.setdefault(lines, []).append((connections, basket, static))
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows = read(sys.argv[1])
    figure, axes = plt.subplots(figsize=(7, 4.5))
    for lines, points in sorted(rows.items()):
        points.sort()
        connections = [p[0] for p in points]
        axes.plot(connections, [p[1] for p in points], marker="o",
                  label="basket page, %d lines" % lines)
        axes.plot(connections, [p[2] for p in points], marker="s", linestyle="--",
                  label="static page of the same bytes (%d lines)" % lines)
    axes.set_xscale("log", base=2)
    axes.set_xlabel("connections (wrk, loopback)")
    axes.set_ylabel("requests/s")
    axes.set_title("kovhost: basket page against a static page")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(sys.argv[2], dpi=100)


if __name__ == "__main__":
    main()
