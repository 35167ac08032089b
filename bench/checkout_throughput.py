#!/usr/bin/env python3
"""The demo shop's checkout beside its basket page, on SQLite and PostgreSQL.

For each engine, one kovhost on a copy of site/ (--server-cpus; wrk on
--wrk-cpus, with --wrk-threads), a visitor with --lines products:

1. Rates: the details page (checkout-info.html, GET) and the review page
   (checkout-confirm.html, the details posted) each beside the basket page,
   as --pairs interleaved pairs of --seconds under wrk at --connections; the
   medians of the pairs' ratios, and of kovhost's CPU per request of each.
2. Latency, one client: --orders fresh visitors each fill a basket, view it,
   review it and send the order; the median time of the send (which places
   the order: stock lowered, basket emptied, ledger row, mail and text file
   written) beside the median of the basket page's, and the details and
   review pages' medians beside it too.
3. Whole orders: --clients shoppers, each placing orders one after another
   for --order-seconds (visit, buy, basket page, details, review, send):
   orders per second, and orders per second per core of kovhost (its CPU
   time per order), with PostgreSQL's CPU per order beside it.

  bench/checkout_throughput.py build [--engine sqlite|postgresql|both] [--nice -10]

PostgreSQL is a throw-away cluster from tools/test-postgres.sh. Needs wrk.
"""
import argparse
import http.client
import os
import re
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.parse

import kovhost_bench as kb

DETAILS = [("PAYMENTMETHOD", "Credit Card"), ("CardType", "VISA"),
           ("CCNUMBER", "4111111111111111"), ("EXPMO", "12"), ("EXPYE", "2031"),
           ("CCNAME", "Ada Lovelace"), ("bNAME", "Ada Lovelace"), ("bADDRESS1", "1 Quay"),
           ("bCITY", "Harbour"), ("bSTATE", "Maine"), ("bZIPCODE", "04101"),
           ("bCOUNTRY", "United States"), ("bPHONE", "555 0100")]
HIDDEN = re.compile(r'<input type="hidden" name="([^"]*)" value="([^"]*)">')


def unescape(text):
    for entity, char in (("&lt;", "<"), ("&gt;", ">"), ("&quot;", '"'), ("&#39;", "'"),
                         ("&amp;", "&")):
        text = text.replace(entity, char)
    return text


class Shopper:
    """One visitor on a kept-alive connection."""

    def __init__(self, base):
        parsed = urllib.parse.urlparse(base)
        self.base = base
        self.connection = http.client.HTTPConnection(parsed.hostname, parsed.port, timeout=60)
        self.token = None

    def request(self, method, path, fields=None):
        body = urllib.parse.urlencode(fields).encode() if fields is not None else None
        headers = {"Origin": self.base}
        if body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        began = time.perf_counter()
        self.connection.request(method, path, body=body, headers=headers)
        response = self.connection.getresponse()
        page = response.read()
        took = time.perf_counter() - began
        if response.status >= 400:
            raise SystemExit("%s %s answered %d" % (method, path, response.status))
        return page.decode("utf-8", "replace"), took

    def page(self, name):
        return "/%s?kovToken=%s" % (name, self.token)

    def visit(self, products):
        catalog, _ = self.request("GET", "/index.html")
        self.token = re.search(r"kovToken=([0-9A-Z]+)", catalog).group(1)
        names = re.findall(r'name="(kovBuyMe=[^"]+)"', catalog)
        fields = [(names[i % len(names)], "1") for i in range(products)]
        fields += [("size", "M"), ("colour", "Navy"), ("glaze", "Sand")]
        self.request("POST", self.page("basket.html"), fields)

    def order(self, timings=None):
        """Basket page, details, review and send; the send's page."""
        _, basket = self.request("GET", self.page("basket.html"))
        _, details = self.request("GET", self.page("checkout-info.html"))
        review, reviewing = self.request("POST", self.page("checkout-confirm.html"), DETAILS)
        hidden = [(unescape(n), unescape(v)) for n, v in HIDDEN.findall(review)]
        sent, sending = self.request("POST", self.page("checkout-send.html"), hidden)
        if 'id="order-number"' not in sent or not re.search(r"\d+-\d+", sent):
            raise SystemExit("the send page placed no order:\n" + sent[:2000])
        if timings is not None:
            for name, took in (("basket", basket), ("details", details),
                               ("review", reviewing), ("send", sending)):
                timings.setdefault(name, []).append(took)
        return sent


def restock(engine, address, data):
    sql = 'UPDATE "Products" SET "Stock" = 100000000'
    if engine == "sqlite":
        import sqlite3
        with sqlite3.connect(os.path.join(data, "kovhost.db"), timeout=30) as db:
            db.execute(sql)
    else:
        subprocess.run(["psql", address, "-q", "-c", sql], check=True,
                       env=dict(os.environ, PGCONNECT_TIMEOUT="10"))


def postgres_pids(folder):
    try:
        with open(os.path.join(folder, "data", "postmaster.pid")) as f:
            postmaster = int(f.readline())
    except OSError:
        return []
    children = subprocess.run(["ps", "-o", "pid=", "--ppid", str(postmaster)],
                              capture_output=True, text=True).stdout.split()
    return [postmaster] + [int(pid) for pid in children]


def cpu_of(pids):
    total = 0.0
    for pid in pids:
        try:
            total += kb.cpu_seconds(pid)
        except OSError:
            pass
    return total


def post_script(folder, fields, origin):
    path = os.path.join(folder, "post.lua")
    body = urllib.parse.urlencode(fields).replace("\\", "\\\\").replace('"', '\\"')
    with open(path, "w") as f:
        f.write('wrk.method = "POST"\nwrk.body = "%s"\n' % body)
        f.write('wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"\n')
        f.write('wrk.headers["Origin"] = "%s"\n' % origin)
    return path


def rates(host, shopper, args, folder):
    basket = host.base + shopper.page("basket.html")
    pages = [("details page", host.base + shopper.page("checkout-info.html"), None),
             ("review page", host.base + shopper.page("checkout-confirm.html"),
              post_script(folder, DETAILS, host.base))]
    for name, url, script in pages:
        ratios, cpu_ratios, cpus, basket_cpus, rows = [], [], [], [], []
        for pair in range(args.pairs):
            load = kb.load_average()
            b = kb.wrk(basket, args.connections, args.seconds, args.wrk_threads, args.wrk_cpus,
                       server_pid=host.pid)
            p = kb.wrk(url, args.connections, args.seconds, args.wrk_threads, args.wrk_cpus,
                       script=script, server_pid=host.pid)
            b_cpu = b["server_cores"] / b["rps"] * 1e6
            p_cpu = p["server_cores"] / p["rps"] * 1e6
            ratios.append(p["rps"] / b["rps"])
            cpu_ratios.append(b_cpu / p_cpu)
            cpus.append(p_cpu)
            basket_cpus.append(b_cpu)
            rows.append("  pair %d: basket %.0f/s (kovhost %.2f cores), %s %.0f/s (kovhost %.2f"
                        " cores) | load %s" % (pair + 1, b["rps"], b["server_cores"], name,
                                               p["rps"], p["server_cores"], load))
        print("\n".join(rows))
        print("%s/basket page: requests/s %.2f; kovhost CPU per request %.0f µs against %.0f µs"
              " (CPU ratio %.2f)" % (name, kb.median(ratios), kb.median(cpus),
                                     kb.median(basket_cpus), kb.median(cpu_ratios)))


def latencies(host, args):
    timings = {}
    for _ in range(args.orders):
        shopper = Shopper(host.base)
        shopper.visit(args.lines)
        shopper.order(timings)
    basket = statistics.median(timings["basket"])
    print("one client, %d orders, median ms: basket %.2f, details %.2f, review %.2f, send %.2f"
          % (args.orders, basket * 1e3, statistics.median(timings["details"]) * 1e3,
             statistics.median(timings["review"]) * 1e3,
             statistics.median(timings["send"]) * 1e3))
    print("send/basket latency: %.2f; details/basket %.2f; review/basket %.2f" %
          (statistics.median(timings["send"]) / basket,
           statistics.median(timings["details"]) / basket,
           statistics.median(timings["review"]) / basket))


def whole_orders(host, args, pg_folder):
    counts = [0] * args.clients
    stop = time.time() + args.order_seconds
    failures = []

    def shop(index):
        try:
            while time.time() < stop:
                shopper = Shopper(host.base)
                shopper.visit(args.lines)
                shopper.order()
                counts[index] += 1
        except BaseException as error:  # reported below
            failures.append(repr(error))

    pg = postgres_pids(pg_folder) if pg_folder else []
    server_before, pg_before, began = kb.cpu_seconds(host.pid), cpu_of(pg), time.time()
    load = kb.load_average()
    threads = [threading.Thread(target=shop, args=(i,)) for i in range(args.clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    seconds = time.time() - began
    if failures:
        raise SystemExit("a shopper failed: " + failures[0])
    orders = sum(counts)
    server_cpu = kb.cpu_seconds(host.pid) - server_before
    pg_cpu = cpu_of(pg) - pg_before
    line = ("%d clients: %d orders in %.1f s, %.1f orders/s; kovhost %.2f cores, %.2f ms CPU per"
            " order, %.0f orders/s per kovhost core" %
            (args.clients, orders, seconds, orders / seconds, server_cpu / seconds,
             server_cpu / orders * 1e3, orders / server_cpu))
    if pg:
        line += "; PostgreSQL %.2f ms CPU per order (%.2f cores)" % (pg_cpu / orders * 1e3,
                                                                      pg_cpu / seconds)
    print(line + " | load " + load)


def run_engine(engine, args):
    folder = tempfile.mkdtemp(prefix="kovhost-checkout-")
    address, pg_folder = None, None
    if engine == "postgresql":
        pg_folder = os.path.join(folder, "pg")
        subprocess.run([os.path.join(kb.SOURCE, "tools", "test-postgres.sh"), "start", pg_folder,
                        "kovbench"], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(pg_folder, "address")) as f:
            address = f.read().strip()
        if args.pg_cpus:
            for pid in postgres_pids(pg_folder):
                subprocess.run(["taskset", "-acp", args.pg_cpus, str(pid)],
                               stdout=subprocess.DEVNULL, check=False)
    host = kb.Kovhost(args.build, cpus=args.server_cpus, database=address)
    try:
        restock(engine, address, os.path.join(host.work, "data"))
        print("== %s (kovhost on cores %s, wrk -t%d on %s%s), load %s" %
              (engine, args.server_cpus, args.wrk_threads, args.wrk_cpus,
               ", PostgreSQL on " + args.pg_cpus if pg_folder and args.pg_cpus else "",
               kb.load_average()))
        shopper = Shopper(host.base)
        shopper.visit(args.lines)
        if not args.skip_rates:
            rates(host, shopper, args, folder)
        latencies(host, args)
        whole_orders(host, args, pg_folder)
    finally:
        host.stop()
        if pg_folder:
            subprocess.run([os.path.join(kb.SOURCE, "tools", "test-postgres.sh"), "stop",
                            pg_folder], check=False, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--engine", choices=["sqlite", "postgresql", "both"], default="both")
    parser.add_argument("--lines", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--connections", type=int, default=16)
    parser.add_argument("--orders", type=int, default=100)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--order-seconds", type=int, default=20)
    parser.add_argument("--server-cpus", default="0-3")
    parser.add_argument("--wrk-cpus", default="4-7")
    parser.add_argument("--pg-cpus", default="8-11")
    parser.add_argument("--wrk-threads", type=int, default=4)
    parser.add_argument("--nice", type=int, default=None)
    parser.add_argument("--skip-rates", action="store_true")
    args = parser.parse_args()
    kb.own_scheduling_group(args.nice)
    print("load average at the start:", kb.load_average())
    for engine in (["sqlite", "postgresql"] if args.engine == "both" else [args.engine]):
        run_engine(engine, args)
    print("load average at the end:", kb.load_average())


if __name__ == "__main__":
    main()
