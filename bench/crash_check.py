#!/usr/bin/env python3
"""Under a load of basket writes through the cluster's nginx, kills one
kovhost with SIGKILL (--kill-pid) or restarts PostgreSQL (--restart-postgres
FOLDER), then checks that every basket line a visitor was shown as added is
in the database, and reports how the answers went before, during and after.

  bench/crash_check.py --url http://127.0.0.1:8090 --postgres URI --kill-pid PID
  bench/crash_check.py --url http://127.0.0.1:8090 --postgres URI --restart-postgres DIR
"""
import argparse
import collections
import html
import re
import subprocess
import threading
import time
import urllib.error
import urllib.parse
import urllib.request


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--postgres", required=True)
    parser.add_argument("--kill-pid", type=int)
    parser.add_argument("--restart-postgres")
    parser.add_argument("--seconds", type=float, default=6)
    parser.add_argument("--threads", type=int, default=16)
    args = parser.parse_args()

    page = urllib.request.urlopen(args.url + "/product-mug-stoneware.html").read().decode()
    buy = html.unescape(re.search(r'<input name="(kovBuyMe=[^"]+)"', page, re.S).group(1))
    shown = []  # tokens whose answer showed the added line
    outcomes = collections.Counter()
    lock = threading.Lock()
    stop = time.time() + args.seconds
    start = time.time()

    def visitor(n):
        i = 0
        while time.time() < stop:
            i += 1
            token = "C%dX%d" % (n, i)
            body = urllib.parse.urlencode({"glaze": "Sand", buy: "1"}).encode()
            phase = "%.0f" % (time.time() - start)
            try:
                answer = urllib.request.urlopen(urllib.request.Request(
                    args.url + "/basket.html?kovToken=" + token, data=body), timeout=30)
                text = answer.read().decode()
                ok = "Stoneware" in text
                with lock:
                    outcomes[(phase, "200 with the line" if ok else "200 without")] += 1
                    if ok:
                        shown.append(token)
            except urllib.error.HTTPError as e:
                with lock:
                    outcomes[(phase, "HTTP %d" % e.code)] += 1
            except OSError:
                with lock:
                    outcomes[(phase, "no answer")] += 1

    threads = [threading.Thread(target=visitor, args=(n,)) for n in range(args.threads)]
    for t in threads:
        t.start()
    time.sleep(args.seconds / 3)
    if args.kill_pid:
        subprocess.run(["kill", "-KILL", str(args.kill_pid)], check=True)
        print("killed kovhost %d at %.1f s" % (args.kill_pid, time.time() - start))
    if args.restart_postgres:
        print("restarting PostgreSQL at %.1f s" % (time.time() - start))
        subprocess.run(["runuser", "-u", "nobody", "--", "/usr/lib/postgresql/15/bin/pg_ctl",
                        "-D", args.restart_postgres + "/data", "-l", args.restart_postgres + "/server.log",
                        "-m", "fast", "-w", "restart"],
                       check=True, capture_output=True)
        print("PostgreSQL back at %.1f s" % (time.time() - start))
    for t in threads:
        t.join()
    for (phase, what), count in sorted(outcomes.items(), key=lambda kv: (int(kv[0][0]), kv[0][1])):
        print("  second %s: %-20s %d" % (phase, what, count))
    tokens = ",".join("'%s'" % t for t in shown)
    stored = subprocess.run(["psql", "-qAt", args.postgres, "-c",
                             'SELECT count(DISTINCT "Token") FROM "__KOVDB__SB_Data__" '
                             'WHERE "Token" IN (%s)' % (tokens or "''")],
                            capture_output=True, text=True, check=True).stdout.strip()
    print("lines shown as added: %d; of those in the database: %s" % (len(shown), stored))
    return 0 if str(len(shown)) == stored else 1


if __name__ == "__main__":
    raise SystemExit(main())
