#!/usr/bin/env python3
"""Races for the last unit: RACES products with one unit each, every one
wanted by CONTENDERS baskets whose send-order product lists (with the
inventory check) run at the same moment, each on another host.

  bench/oversell_race.py --postgres URI --host http://127.0.0.1:P1 --host http://127.0.0.1:P2
  bench/oversell_race.py --sqlite DATA/kovhost.db --host http://127.0.0.1:P

Prints the races run, the successes, the oversells (more than one success in
a race, or stock below 0), the losers that kept their basket, and the retries
the hosts reported (X-KOV-Retries). Exits non-zero on any oversell.
"""
import argparse
import http.client
import subprocess
import sqlite3
import sys
import threading
import urllib.parse

PREFIX = "RACE"


def setup_sql(races, contenders):
    lines = [
        'DELETE FROM "__KOVDB__SB_Data__" WHERE "ProductID" LIKE \'%s-%%\';' % PREFIX,
        'DELETE FROM "Products" WHERE "ProductID" LIKE \'%s-%%\';' % PREFIX,
    ]
    products = ",".join("('%s-%d', 'Race %d', 1)" % (PREFIX, r, r) for r in range(races))
    lines.append('INSERT INTO "Products" ("ProductID", "Name", "Stock") VALUES %s;' % products)
    rows = []
    for r in range(races):
        for c in range(contenders):
            rows.append("('%s', 'u1', '1', '1', '%s-%d', 'Race', '1.00', '0', 'Products', 'Stock',"
                        " 'ProductID', '0')" % (token(r, c), PREFIX, r))
    for at in range(0, len(rows), 2000):
        lines.append(
            'INSERT INTO "__KOVDB__SB_Data__" ("Token", "UniqueID", "Quantity", '
            '"QuantityMultiplier", "ProductID", "Name", "Price", "Shipping", "ProductDB", '
            '"InventoryFieldName", "ProductIDFieldName", "Weight") VALUES %s;' %
            ",".join(rows[at:at + 2000]))
    return "\n".join(lines)


def token(race, contender):
    return "R%dC%d" % (race, contender)


def run_sql(args, sql, query=False):
    if args.postgres:
        out = subprocess.run(["psql", "-qAt", "-v", "ON_ERROR_STOP=1", args.postgres],
                             input=sql, text=True, capture_output=True, check=True)
        return out.stdout.strip()
    db = sqlite3.connect(args.sqlite, timeout=30)
    try:
        if query:
            return "|".join(str(v) for v in db.execute(sql).fetchone())
        db.executescript(sql)
        db.commit()
        return ""
    finally:
        db.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--postgres")
    parser.add_argument("--sqlite")
    parser.add_argument("--host", action="append", required=True)
    parser.add_argument("--races", type=int, default=10000)
    parser.add_argument("--contenders", type=int, default=2)
    args = parser.parse_args()
    run_sql(args, setup_sql(args.races, args.contenders))

    hosts = [urllib.parse.urlsplit(h) for h in args.host]
    barrier = threading.Barrier(args.contenders)
    results = [[None] * args.contenders for _ in range(args.races)]
    retries = [0] * args.contenders
    body = urllib.parse.urlencode({"template": "&kovDBFieldProductID;"})

    def contender(c):
        host = hosts[c % len(hosts)]
        conn = http.client.HTTPConnection(host.hostname, host.port, timeout=60)
        for r in range(args.races):
            barrier.wait()
            path = ("/kov/actions/SBBuildSendOrderProductList?kovToken=%s&doInventory=yes" %
                    token(r, c))
            for attempt in range(2):
                try:
                    conn.request("POST", path, body,
                                 {"Content-Type": "application/x-www-form-urlencoded"})
                    answer = conn.getresponse()
                    text = answer.read().decode("latin-1")
                    break
                except (http.client.HTTPException, OSError):
                    conn.close()
                    conn = http.client.HTTPConnection(host.hostname, host.port, timeout=60)
                    if attempt == 1:
                        raise
            retries[c] += int(answer.getheader("X-KOV-Retries", "0"))
            if answer.status != 200:
                results[r][c] = "error"
            elif text.startswith("kovSBInventoryError"):
                results[r][c] = "short"
            else:
                results[r][c] = "sold"

    threads = [threading.Thread(target=contender, args=(c,)) for c in range(args.contenders)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    sold = sum(1 for race in results if race.count("sold") >= 1)
    oversold = sum(1 for race in results if race.count("sold") > 1)
    errors = sum(race.count("error") for race in results)
    short = sum(race.count("short") for race in results)
    negative = run_sql(args, 'SELECT count(*) FROM "Products" WHERE "ProductID" LIKE \'%s-%%\''
                       ' AND "Stock" < 0;' % PREFIX, query=True)
    kept = run_sql(args, 'SELECT count(*) FROM "__KOVDB__SB_Data__" WHERE "ProductID" LIKE '
                   '\'%s-%%\';' % PREFIX, query=True)
    print("races %d, contenders %d, hosts %d" % (args.races, args.contenders, len(hosts)))
    print("successes %d, oversells %d, stock below 0: %s" % (sold, oversold, negative))
    print("losers with the inventory error %d, their baskets kept %s, error pages %d" %
          (short, kept, errors))
    print("retries reported %d" % sum(retries))
    return 1 if oversold or negative not in ("0", "") else 0


if __name__ == "__main__":
    sys.exit(main())
