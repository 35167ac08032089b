#!/usr/bin/env python3
"""Orders through crashes: CHECKOUTS demo-shop checkouts by SHOPPERS concurrent
shoppers on HOSTS kovhost processes sharing one database and one mail spool,
while a random host is killed with SIGKILL at random moments (and started
again), and the SMTP server is stopped for a while in the middle. Afterwards
every host is restarted once and the spool left to drain; then

  orders that lowered stock = ledger rows (__KOVDB__SB_Orders__)
                            = messages the SMTP server received,
  each exactly once by Message-ID, and every order a shopper was thanked
  for is in the ledger and delivered.

  bench/order_crash_test.py --engine postgresql      (2 hosts on PostgreSQL)
  bench/order_crash_test.py --engine sqlite          (1 host on SQLite)
  bench/order_crash_test.py --engine sqlite --checkouts 60 --kills 3 \\
      --smtp-down 10 --seconds 12                    (a short run)

Starts everything it needs in a folder of its own (PostgreSQL through
tools/test-postgres.sh, the SMTP server tests/server/smtp_sink.py) and
removes it unless --keep. Prints the counts; exits 1 when an order was lost
or doubled, 2 when the run itself could not be made.
"""
import argparse
import collections
import html
import http.client
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRODUCT = "notebook-linen"
STOCK = 1000000
DOMAIN = "crash.example"
THANKS = "Thank you, your order is on its way to us"
DETAILS = [("PAYMENTMETHOD", "Credit Card"), ("CardType", "VISA"),
           ("CCNUMBER", "4111111111111111"), ("EXPMO", "12"), ("EXPYE", "2031"),
           ("CCNAME", "Ada Lovelace"), ("bNAME", "Ada Lovelace"), ("bADDRESS1", "1 Quay"),
           ("bCITY", "Harbour"), ("bSTATE", "Maine"), ("bZIPCODE", "04101"),
           ("bCOUNTRY", "United States"), ("bPHONE", "555 0100")]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def log(text):
    print("[%7.1f s] %s" % (time.time() - START, text), flush=True)


START = time.time()


class Failed(Exception):
    pass


class Host:
    """One kovhost process, started again on the same port after a kill."""

    def __init__(self, n, args, work, database, spool, smtp_port):
        self.n = n
        self.args = args
        self.port = free_port()
        self.data = os.path.join(work, "host%d" % n)
        os.makedirs(self.data, exist_ok=True)
        self.config = os.path.join(self.data, "kovhost.conf")
        with open(self.config, "w") as out:
            out.write("database = %s\n" % database)
            out.write("cipher-key = %s\n" % open(os.path.join(work, "cipher-key")).read().strip())
            out.write("credentials = %s\n" % os.path.join(work, "admin-credentials"))
            out.write("files = %s\n" % os.path.join(work, "files"))
            out.write("spool = %s\n" % spool)
            out.write("site-domain = %s\n" % DOMAIN)
            out.write("mail-delivery = smtp\n")
            out.write("threads = 64\n")
        os.chmod(self.config, 0o600)
        self.site = os.path.join(work, "site")
        self.process = None
        self.lock = threading.Lock()
        self.up = False
        self.starts = 0
        self.sending = 0  # order posts in flight (under Shop.lock)

    def start(self):
        with self.lock:
            self.starts += 1
            out = open(os.path.join(self.data, "stdout.%d.txt" % self.starts), "w")
            err = open(os.path.join(self.data, "stderr.txt"), "a")
            err.write("---- start %d at %.1f s\n" % (self.starts, time.time() - START))
            err.flush()
            self.process = subprocess.Popen(
                [os.path.join(self.args.build, "kovhost"), "--site", self.site, "--data", self.data,
                 "--port", str(self.port), "--module",
                 os.path.join(self.args.build, "libkovbasket.so"), "--config", self.config],
                stdout=out, stderr=err)
            out.close()
            err.close()
            deadline = time.time() + 60
            stdout = os.path.join(self.data, "stdout.%d.txt" % self.starts)
            while time.time() < deadline:
                if "kovhost listening" in open(stdout).read():
                    self.up = True
                    return
                if self.process.poll() is not None:
                    break
                time.sleep(0.02)
            raise Failed("host %d did not start: %s" % (self.n, self.errors()[-2000:]))

    def kill(self):
        with self.lock:
            self.up = False
            self.process.kill()
            self.process.wait()

    def stop(self):
        with self.lock:
            self.up = False
            if self.process is not None and self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()

    def errors(self):
        try:
            return open(os.path.join(self.data, "stderr.txt")).read()
        except OSError:
            return ""


class Smtp:
    """tests/server/smtp_sink.py; each run writes into a folder of its own."""

    def __init__(self, work):
        self.port = free_port()
        self.folder = os.path.join(work, "mail")
        self.runs = 0
        self.process = None
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        self.command = [python, os.path.join(ROOT, "tests", "server", "smtp_sink.py")]

    def start(self):
        self.runs += 1
        folder = os.path.join(self.folder, str(self.runs))
        logfile = open(os.path.join(self.folder, "server.%d.log" % self.runs), "w")
        self.process = subprocess.Popen(self.command + [str(self.port), folder],
                                        stdout=logfile, stderr=subprocess.STDOUT)
        logfile.close()
        deadline = time.time() + 30
        while time.time() < deadline:
            if "ready" in open(os.path.join(self.folder, "server.%d.log" % self.runs)).read():
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise Failed("the SMTP server did not start (Debian package python3-aiosmtpd)")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.process = None

    def messages(self):
        """(Message-ID, file) of every message received, in every run."""
        found = []
        for run in range(1, self.runs + 1):
            folder = os.path.join(self.folder, str(run))
            if not os.path.isdir(folder):
                continue
            for name in sorted(os.listdir(folder)):
                if not name.endswith(".eml"):
                    continue
                text = open(os.path.join(folder, name), "rb").read().decode("latin-1")
                match = re.search(r"^Message-ID:\s*<([^>]*)>", text, re.M | re.I)
                found.append((match.group(1) if match else "", os.path.join(folder, name)))
        return found


class Database:
    def __init__(self, engine, address):
        self.engine = engine
        self.address = address

    def rows(self, sql):
        if self.engine == "postgresql":
            out = subprocess.run(["psql", "-qAtX", "-F", "\t", "-v", "ON_ERROR_STOP=1",
                                  self.address, "-c", sql],
                                 capture_output=True, text=True, check=True).stdout
            return [line.split("\t") for line in out.splitlines()]
        db = sqlite3.connect(self.address, timeout=60)
        try:
            result = [[str(v) for v in row] for row in db.execute(sql).fetchall()]
            db.commit()
            return result
        finally:
            db.close()


class Shop:
    """The shopper's side: requests to any live host."""

    def __init__(self, hosts):
        self.hosts = hosts
        self.lock = threading.Lock()

    def sending(self, host):
        with self.lock:
            return host.sending

    def request(self, method, path, fields=None, final=False):
        """(host, status, body); None for a post cut by a kill. A page view
        is asked again, of another live host, until answered; a post is
        not (it may have landed), and the shopper starts over."""
        deadline = time.time() + 120
        while True:
            live = [h for h in self.hosts if h.up] or self.hosts
            host = random.choice(live)
            body = urllib.parse.urlencode(fields) if fields is not None else None
            headers = {"Origin": "http://127.0.0.1:%d" % host.port}
            if body is not None:
                headers["Content-Type"] = "application/x-www-form-urlencoded"
            conn = http.client.HTTPConnection("127.0.0.1", host.port, timeout=60)
            if final:
                with self.lock:
                    host.sending += 1
            try:
                conn.request(method, path, body, headers)
                answer = conn.getresponse()
                text = answer.read().decode("utf-8", "replace")
                if answer.status >= 500 and method == "GET" and time.time() < deadline:
                    time.sleep(0.1)  # a host on its way down or up
                    continue
                return host, answer.status, text
            except (OSError, http.client.HTTPException):
                if method != "GET":
                    return None
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
            finally:
                conn.close()
                if final:
                    with self.lock:
                        host.sending -= 1


class Outcomes:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = collections.Counter()
        self.acknowledged = []  # order numbers the shoppers were thanked for
        self.problems = []
        self.quantity = {}  # token: the quantity its checkout ordered
        self.outcome = {}   # token: what its order post was answered
        self.refusals = []  # the error pages order posts were answered with

    def note(self, what, number=None, problem=None, token=None, quantity=None):
        with self.lock:
            self.counts[what] += 1
            if token:
                self.quantity[token] = quantity
                self.outcome[token] = what
            if number:
                self.acknowledged.append(number)
            if problem:
                self.problems.append(problem)


def checkout(shop, outcomes):
    """One shopper's purchase; begun again with a new basket when a post
    before the order's was cut by a kill (a repeated post could add the
    line twice)."""
    for _ in range(20):
        if checkout_once(shop, outcomes):
            return
        outcomes.note("begun again after a cut post")
    outcomes.note("gave up", problem="20 posts cut in a row")


def checkout_once(shop, outcomes):
    _, status, page = shop.request("GET", "/product-%s.html" % PRODUCT)
    buy = re.search(r'<input name="(kovBuyMe=[^"]+)"', page)
    token = re.search(r"basket\.html\?kovToken=([0-9A-Za-z]+)", page)
    if status != 200 or not buy or not token:
        outcomes.note("product page not as expected", problem=page[:300])
        return True
    token = token.group(1)
    query = "?kovToken=" + token
    quantity = random.randint(1, 3)
    added = shop.request("POST", "/basket.html" + query,
                         [(html.unescape(buy.group(1)), str(quantity)), ("ruling", "Dotted")])
    if added is None or added[1] >= 500:
        return False
    if added[1] not in (200, 303):
        outcomes.note("basket refused", problem="basket %d" % added[1])
        return True
    reviewed = shop.request("POST", "/checkout-confirm.html" + query, DETAILS)
    if reviewed is None or reviewed[1] >= 500:
        return False
    _, status, review = reviewed
    hidden = [(html.unescape(n), html.unescape(v)) for n, v in re.findall(
        r'<input type="hidden" name="([^"]*)" value="([^"]*)">', review)]
    if status != 200 or not hidden:
        outcomes.note("review refused", problem="review %d %s" % (status, review[:300]))
        return True
    answer = shop.request("POST", "/checkout-send.html" + query, hidden, final=True)
    if answer is None:
        outcomes.note("cut by a kill", token=token, quantity=quantity)
        return True
    _, status, sent = answer
    heading = re.search(r"<h1>([^<]*)</h1>", sent)
    number = re.search(r'<strong id="order-number">([^<]*)</strong>', sent)
    if status == 200 and heading and heading.group(1) == THANKS and number and number.group(1):
        outcomes.note("acknowledged", number.group(1), token=token, quantity=quantity)
    elif status == 500 and "We have your order" in sent:
        found = re.search(r"We have your order ([0-9-]+)", sent)
        outcomes.note("we have your order (500)", found.group(1) if found else None,
                      token=token, quantity=quantity)
    else:
        # An error page is what the shopper sees of a failure; whether an
        # order came of it is for the ledger and the counts to say.
        outcomes.note("send answered %d" % status, token=token, quantity=quantity)
        outcomes.refusals.append("send %d %s" % (status, re.sub(r"\s+", " ", re.sub(
            r"<[^>]*>", " ", sent))[:160]))
    return True


def shoppers(args, shop, outcomes, t0):
    tickets = iter(range(args.checkouts))
    lock = threading.Lock()

    def shopper():
        while True:
            with lock:
                ticket = next(tickets, None)
            if ticket is None:
                return
            # In waves of one checkout per shopper, all at once, spread over
            # the run: every moment of a wave has many orders in flight.
            wave = ticket // args.shoppers
            waves = (args.checkouts + args.shoppers - 1) // args.shoppers
            wait = t0 + wave * args.seconds / waves - time.time()
            if wait > 0:
                time.sleep(wait)
            try:
                checkout(shop, outcomes)
            except Exception as e:  # a host that never came back
                outcomes.note("shopper error", problem=repr(e))

    threads = [threading.Thread(target=shopper) for _ in range(args.shoppers)]
    for t in threads:
        t.start()
    return threads


def killer(args, hosts, shop, t0, kills):
    """Kills at random moments of the run; a share of them (--aimed) comes
    while an order post is in flight to the host, a few milliseconds after
    it was sent. Each host is started again after a short pause, while the
    others serve."""
    moments = sorted(random.uniform(0.03, 0.97) * args.seconds for _ in range(args.kills))
    for moment in moments:
        wait = t0 + moment - time.time()
        if wait > 0:
            time.sleep(wait)
        host = random.choice(hosts)
        aimed = random.random() < args.aimed
        if aimed:
            deadline = time.time() + 5
            while shop.sending(host) == 0 and time.time() < deadline:
                time.sleep(0.001)
            time.sleep(random.uniform(0, 0.03))
        host.kill()
        kills.append((time.time() - t0, host.n, aimed))
        time.sleep(random.uniform(0.1, 1.0))
        host.start()


def smtp_outage(args, smtp, t0, events):
    down_at = max(0.0, args.seconds / 2 - args.smtp_down / 2)
    time.sleep(max(0.0, t0 + down_at - time.time()))
    smtp.stop()
    events.append("SMTP server stopped at %.1f s" % (time.time() - t0))
    time.sleep(args.smtp_down)
    smtp.start()
    events.append("SMTP server started again at %.1f s" % (time.time() - t0))


def spool_count(spool):
    return sum(len([n for n in os.listdir(os.path.join(spool, part)) if not n.startswith(".")])
               for part in ("new", "claimed") if os.path.isdir(os.path.join(spool, part)))


def drain(args, spool, smtp):
    """Until the spool is empty and no message came for two seconds."""
    deadline = time.time() + args.drain_seconds
    seen, quiet_since = -1, time.time()
    while time.time() < deadline:
        count = len(smtp.messages())
        if count != seen:
            seen, quiet_since = count, time.time()
        if spool_count(spool) == 0 and time.time() - quiet_since > 2:
            return True
        time.sleep(0.25)
    return False


def run(args, work):
    if args.engine == "postgresql":
        subprocess.run([os.path.join(ROOT, "tools", "test-postgres.sh"), "start",
                        os.path.join(work, "postgres"), "crash"], check=True)
        address = open(os.path.join(work, "postgres", "address")).read().strip()
        database = Database("postgresql", address)
    else:
        args.hosts = 1
        address = os.path.join(work, "host1", "kovhost.db")
        database = Database("sqlite", address)

    shutil.copytree(os.path.join(ROOT, "site"), os.path.join(work, "site"))
    smtp = Smtp(work)
    os.makedirs(smtp.folder)
    send_page = os.path.join(work, "site", "checkout-send.html")
    text = open(send_page).read()
    if 'mailServer="127.0.0.1"' not in text:
        raise Failed("checkout-send.html names no mailServer=\"127.0.0.1\" to point at the sink")
    open(send_page, "w").write(text.replace('mailServer="127.0.0.1"',
                                            'mailServer="127.0.0.1:%d"' % smtp.port))
    with open(os.path.join(work, "cipher-key"), "w") as out:
        out.write(os.urandom(16).hex() + "\n")
    spool = os.path.join(work, "spool")
    hosts = [Host(n, args, work, address, spool, smtp.port) for n in range(1, args.hosts + 1)]
    smtp.start()
    try:
        for host in hosts:
            host.start()  # one at a time: the first makes the tables
        database.rows('UPDATE "Products" SET "Stock" = %d WHERE "ProductID" = \'%s\'' %
                      (STOCK, PRODUCT))
        stock_before = int(database.rows('SELECT sum("Stock") FROM "Products"')[0][0])
        log("%d host(s) on %s, SMTP on port %d; %d checkouts by %d shoppers over %.0f s, "
            "%d kills, SMTP down %.0f s" % (len(hosts), args.engine, smtp.port, args.checkouts,
                                             args.shoppers, args.seconds, args.kills,
                                             args.smtp_down))
        outcomes = Outcomes()
        shop = Shop(hosts)
        kills, events = [], []
        t0 = time.time()
        threads = shoppers(args, shop, outcomes, t0)
        kill_thread = threading.Thread(target=killer, args=(args, hosts, shop, t0, kills))
        smtp_thread = threading.Thread(target=smtp_outage, args=(args, smtp, t0, events))
        kill_thread.start()
        smtp_thread.start()
        for t in threads:
            t.join()
        kill_thread.join()
        smtp_thread.join()
        log("checkouts done in %.1f s: %s" % (time.time() - t0, dict(outcomes.counts)))
        for event in events:
            log(event)
        log("kills (second/host, * aimed at an order in flight): %s" % ", ".join(
            "%.1f/%d%s" % (at, n, "*" if aimed else "") for at, n, aimed in kills))

        log("every host restarted once; waiting for the spool to drain")
        for host in hosts:
            host.stop()
        for host in hosts:
            host.start()
        drained = drain(args, spool, smtp)
        for host in hosts:
            host.stop()
        return report(args, database, smtp, outcomes, kills, stock_before, drained, spool, hosts)
    finally:
        for host in hosts:
            host.stop()
        smtp.stop()
        if args.engine == "postgresql":
            subprocess.run([os.path.join(ROOT, "tools", "test-postgres.sh"),
                            "halt" if args.keep else "stop", os.path.join(work, "postgres")])


def report(args, database, smtp, outcomes, kills, stock_before, drained, spool, hosts):
    ledger = database.rows('SELECT "OrderNumber", "State", "StateReason", "Token" FROM '
                           '"__KOVDB__SB_Orders__"')
    baskets = {row[0] for row in database.rows('SELECT DISTINCT "Token" FROM "__KOVDB__SB_Data__"')}
    ledger_tokens = collections.Counter(row[3] for row in ledger)
    ledger_units = sum(outcomes.quantity.get(t, 0) * c for t, c in ledger_tokens.items())
    stock_after = int(database.rows('SELECT sum("Stock") FROM "Products"')[0][0])
    numbers = [row[0] for row in ledger]
    states = collections.Counter(row[1] for row in ledger)
    messages = smtp.messages()
    ids = collections.Counter(m for m, _ in messages)
    expected = {"order-%s@%s" % (n, DOMAIN) for n in numbers}
    lost = sorted(expected - set(ids))
    doubled = sorted(m for m, c in ids.items() if c > 1)
    strangers = sorted(set(ids) - expected)
    acknowledged = set(outcomes.acknowledged)
    unknown_acks = sorted(acknowledged - set(numbers))
    undelivered_acks = sorted(a for a in acknowledged if "order-%s@%s" % (a, DOMAIN) not in ids)
    lowered = stock_before - stock_after

    print()
    print("engine %s, hosts %d, shoppers %d" % (args.engine, len(hosts), args.shoppers))
    print("checkouts attempted        %d" % args.checkouts)
    for what, count in sorted(outcomes.counts.items()):
        print("  %-24s %d" % (what, count))
    print("kills (SIGKILL)            %d" % len(kills))
    print("SMTP server down           %.0f s" % args.smtp_down)
    print("stock lowered (units)      %d" % lowered)
    print("ledger rows                %d  %s" % (len(ledger), dict(states)))
    print("units the ledger's orders  %d" % ledger_units)
    print("messages delivered         %d" % len(messages))
    print("distinct Message-IDs       %d" % len(ids))
    print("lost (row, no message)     %d" % len(lost))
    print("doubled (Message-ID twice) %d" % len(doubled))
    print("messages of no order       %d" % len(strangers))
    print("acknowledged not in ledger %d" % len(unknown_acks))
    print("acknowledged not delivered %d" % len(undelivered_acks))
    print("spool drained              %s" % ("yes" if drained else "NO (%d left)" %
                                             spool_count(spool)))
    for row in ledger:
        if row[1] != "delivered":
            print("  order %s: %s (%s)" % tuple(row[:3]))
    for token, what in sorted(outcomes.outcome.items()):
        if what != "acknowledged" or ledger_tokens[token] != 1 or token in baskets:
            print("  shopper %s (%d units): %s; ledger rows %d; basket %s" % (
                token, outcomes.quantity[token], what, ledger_tokens[token],
                "kept" if token in baskets else "gone"))
    for problem in outcomes.problems[:10]:
        print("  shopper: %s" % problem)
    for refusal in outcomes.refusals[:10]:
        print("  order post refused: %s" % refusal)
    for what, items in (("lost", lost), ("doubled", doubled), ("no order", strangers),
                        ("acknowledged, not in the ledger", unknown_acks),
                        ("acknowledged, not delivered", undelivered_acks)):
        if items:
            print("  %s: %s" % (what, ", ".join(items[:20])))
    ok = (lowered == ledger_units and len(ledger) == len(ids) and not lost and not doubled and not strangers
          and not unknown_acks and not undelivered_acks and drained
          and len(kills) == args.kills and not outcomes.problems)
    print("RESULT: %s" % ("0 lost, 0 doubled" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", choices=("postgresql", "sqlite"), required=True)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"),
                        help="the build folder with kovhost and libkovbasket.so")
    parser.add_argument("--checkouts", type=int, default=1000)
    parser.add_argument("--shoppers", type=int, default=16)
    parser.add_argument("--hosts", type=int, default=2, help="on PostgreSQL (SQLite has one)")
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--smtp-down", type=float, default=60, help="seconds")
    parser.add_argument("--seconds", type=float, default=150,
                        help="how long the checkouts are spread over")
    parser.add_argument("--aimed", type=float, default=0.5,
                        help="the share of kills that wait for an order post in flight")
    parser.add_argument("--drain-seconds", type=float, default=180)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--work", help="the folder to run in (default: a new temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the folder afterwards")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    random.seed(seed)
    args.build = os.path.abspath(args.build)
    work = args.work or tempfile.mkdtemp(prefix="order_crash.")
    os.makedirs(work, exist_ok=True)
    if os.getuid() == 0:
        os.chmod(work, 0o755)  # PostgreSQL runs as nobody under root
    log("seed %d, folder %s" % (seed, work))
    try:
        return run(args, work)
    except (Failed, subprocess.CalledProcessError) as e:
        print("could not run: %s" % e, file=sys.stderr)
        return 2
    finally:
        if args.keep:
            log("kept %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.exit(main())
