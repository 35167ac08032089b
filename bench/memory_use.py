#!/usr/bin/env python3
"""kovhost's resident memory (RSS) under two loads:

1. Basket pages, one after another under wrk, up to --requests (10 M by
   default) or --max-seconds, whichever comes first: RSS after every
   segment of --segment-seconds, and the growth per request from the first
   segment's end to the last's (a server that keeps nothing per request
   stays flat).
2. --posts (64) form posts of --post-bytes (16 MB) each, all at once, to
   the basket page: RSS before, its peak while they run, and after they
   were answered (once at once, then after --settle seconds), which says
   whether what the posts took was bounded and is given back.

  bench/memory_use.py build [--requests N] [--max-seconds S] [--nice -10]

kovhost runs on --server-cpus, wrk on --wrk-cpus; --nice gives the run a
scheduling group of its own at that niceness (root), as
basket_throughput.sh's BENCH_NICE. Needs wrk (Debian package wrk).
"""
import argparse
import sys
import threading
import time

import kovhost_bench as kb

MB = 1024 * 1024


def basket_requests(host, url, args):
    print("basket page, %d lines, %d connections, up to %d requests or %d s" %
          (args.lines, args.connections, args.requests, args.max_seconds))
    # A first segment warms the caches, the pools and the allocator.
    kb.wrk(url, args.connections, args.segment_seconds, cpus=args.wrk_cpus)
    start_rss = kb.rss_bytes(host.pid)
    done = 0
    started = time.time()
    samples = [(0, start_rss)]
    print("%12s %10s %8s  %s" % ("requests", "RSS MB", "req/s", "load"))
    print("%12d %10.1f %8s  %s" % (0, start_rss / MB, "", kb.load_average()))
    while done < args.requests and time.time() - started < args.max_seconds:
        run = kb.wrk(url, args.connections, args.segment_seconds, cpus=args.wrk_cpus)
        done += run["requests"]
        rss = kb.rss_bytes(host.pid)
        samples.append((done, rss))
        print("%12d %10.1f %8.0f  %s" % (done, rss / MB, run["rps"], kb.load_average()))
        sys.stdout.flush()
    first, last = samples[1] if len(samples) > 2 else samples[0], samples[-1]
    per_request = (last[1] - first[1]) / max(1, last[0] - first[0])
    print("requests: %d; RSS %.1f MB after the warm-up, %.1f MB at the end, peak %.1f MB;"
          " %.4f bytes per request from the first segment's end to the last's" %
          (done, start_rss / MB, last[1] / MB, max(s[1] for s in samples) / MB, per_request))


def concurrent_posts(host, url, args):
    body = b"note=" + b"a" * (args.post_bytes - 5)
    path = url[len(host.base):]
    headers = {"Origin": host.base, "Content-Type": "application/x-www-form-urlencoded"}
    before = kb.rss_bytes(host.pid)
    peak = [before]
    running = [True]

    def sample():
        while running[0]:
            peak[0] = max(peak[0], kb.rss_bytes(host.pid))
            time.sleep(0.01)

    statuses = []
    lock = threading.Lock()

    def send():
        try:
            status, _ = kb.raw_request(host.base, "POST", path, headers, body, timeout=300)
        except OSError as error:
            status = "error: %s" % error
        with lock:
            statuses.append(status)

    sampler = threading.Thread(target=sample)
    sampler.start()
    began = time.time()
    posts = [threading.Thread(target=send) for _ in range(args.posts)]
    for thread in posts:
        thread.start()
    for thread in posts:
        thread.join()
    took = time.time() - began
    running[0] = False
    sampler.join()
    right_after = kb.rss_bytes(host.pid)
    time.sleep(args.settle)
    settled = kb.rss_bytes(host.pid)
    answers = {}
    for status in statuses:
        answers[status] = answers.get(status, 0) + 1
    print("%d concurrent posts of %.1f MB in %.1f s, answers %s" %
          (args.posts, args.post_bytes / MB, took, answers))
    print("RSS before %.1f MB, peak %.1f MB, right after %.1f MB, %d s later %.1f MB" %
          (before / MB, peak[0] / MB, right_after / MB, args.settle, settled / MB))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--requests", type=int, default=10_000_000)
    parser.add_argument("--max-seconds", type=int, default=900)
    parser.add_argument("--segment-seconds", type=int, default=10)
    parser.add_argument("--lines", type=int, default=10)
    parser.add_argument("--connections", type=int, default=16)
    parser.add_argument("--posts", type=int, default=64)
    parser.add_argument("--post-bytes", type=int, default=16_000_000)
    parser.add_argument("--settle", type=int, default=5)
    parser.add_argument("--server-cpus", default="0-3")
    parser.add_argument("--wrk-cpus", default="4-7")
    parser.add_argument("--nice", type=int, default=None)
    parser.add_argument("--skip-requests", action="store_true")
    parser.add_argument("--skip-posts", action="store_true")
    args = parser.parse_args()
    kb.own_scheduling_group(args.nice)
    print("load average at the start:", kb.load_average())
    host = kb.Kovhost(args.build, cpus=args.server_cpus)
    try:
        url, _ = kb.fill_basket(host.base, args.lines)
        if not args.skip_requests:
            basket_requests(host, url, args)
        if not args.skip_posts:
            concurrent_posts(host, url, args)
    finally:
        host.stop()
    print("load average at the end:", kb.load_average())


if __name__ == "__main__":
    main()
