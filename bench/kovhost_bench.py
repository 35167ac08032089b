"""What the Python benchmarks share: a kovhost on a copy of site/ on cores of
its own, the demo shop's visitor with a filled basket, wrk on other cores,
and what /proc says of a process.

Imported by memory_use.py and checkout_throughput.py; not run by itself.
"""
import http.client
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def cpu_seconds(pid):
    """User and system CPU seconds the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_bytes(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


class Kovhost:
    """One kovhost on a copy of site/, its data in a temporary folder."""

    def __init__(self, build, cpus="0-3", options=(), database=None):
        self.work = tempfile.mkdtemp(prefix="kovhost-bench-")
        self.site = os.path.join(self.work, "site")
        shutil.copytree(os.path.join(SOURCE, "site"), self.site)
        command = ["taskset", "-c", cpus, os.path.join(build, "kovhost"), "--site", self.site,
                   "--data", os.path.join(self.work, "data"), "--address", "127.0.0.1",
                   "--port", "0", "--module", os.path.join(build, "libkovbasket.so"),
                   "--access-log", os.path.join(self.work, "access.log")]
        if database:
            command += ["--database", database]
        command += list(options)
        self.stdout = open(os.path.join(self.work, "stdout"), "w+")
        self.process = subprocess.Popen(command, stdout=self.stdout, stderr=subprocess.STDOUT)
        self.base = self._wait_for_address()

    def _wait_for_address(self):
        for _ in range(300):
            self.stdout.seek(0)
            found = re.search(r"kovhost listening on (http://\S+)", self.stdout.read())
            if found:
                return found.group(1).rstrip("/")
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        self.stdout.seek(0)
        raise SystemExit("kovhost did not start:\n" + self.stdout.read())

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def post(url, fields, origin, timeout=60):
    body = urllib.parse.urlencode(fields).encode()
    request = urllib.request.Request(url, data=body, headers={"Origin": origin})
    return urllib.request.urlopen(request, timeout=timeout).read()


def fill_basket(base, count):
    """A visitor with `count` basket lines; gives its basket page's address."""
    catalog = urllib.request.urlopen(base + "/index.html", timeout=10).read().decode()
    token = re.search(r"kovToken=([0-9A-Z]+)", catalog)
    if not token:
        raise SystemExit("the catalog's links carry no kovToken")
    names = re.findall(r'name="(kovBuyMe=[^"]+)"', catalog)
    if not names:
        raise SystemExit("the catalog has no buy-me inputs")
    fields = [(names[i % len(names)], "1") for i in range(count)]
    fields += [("size", "M"), ("colour", "Navy"), ("glaze", "Sand")]
    url = base + "/basket.html?kovToken=" + token.group(1)
    post(url, fields, base)
    page = urllib.request.urlopen(url, timeout=30).read()
    shown = page.count(b'name="kovSBModifiableQuantity---')
    if shown != count:
        raise SystemExit("the basket shows %d lines, not %d" % (shown, count))
    return url, token.group(1)


def parse_latency(text):
    """wrk's latency ("812.00us", "1.20ms", "2.01s") in ms."""
    found = re.match(r"([0-9.]+)(us|ms|s|m)$", text)
    if not found:
        return 0.0
    value, unit = float(found.group(1)), found.group(2)
    return value * {"us": 0.001, "ms": 1.0, "s": 1000.0, "m": 60000.0}[unit]


def wrk(url, connections, seconds, threads=4, cpus="4-7", script=None, server_pid=None):
    """Runs wrk; gives requests, requests/s, p50 and p99 (ms), and the cores
    the server (when its pid is given) and wrk used."""
    threads = min(threads, connections)
    command = ["taskset", "-c", cpus, "wrk", "-t%d" % threads, "-c%d" % connections,
               "-d%ds" % seconds, "--latency"]
    if script:
        command += ["-s", script]
    command.append(url)
    server_before = cpu_seconds(server_pid) if server_pid else 0.0
    started = os.times()
    out = subprocess.run(command, capture_output=True, text=True, timeout=seconds + 60).stdout
    ended = os.times()
    wrk_cores = (ended.children_user + ended.children_system - started.children_user -
                 started.children_system) / seconds
    server_cores = (cpu_seconds(server_pid) - server_before) / seconds if server_pid else 0.0
    if "Non-2xx" in out or re.search(r"Socket errors: connect [1-9]|read [1-9]|write [1-9]", out):
        raise SystemExit("wrk reported failures for %s:\n%s" % (url, out))
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    rps = float(re.search(r"Requests/sec:\s+([0-9.]+)", out).group(1))
    p50 = parse_latency(re.search(r"^\s+50%\s+(\S+)", out, re.M).group(1))
    p99 = parse_latency(re.search(r"^\s+99%\s+(\S+)", out, re.M).group(1))
    return {"requests": requests, "rps": rps, "p50": p50, "p99": p99,
            "server_cores": server_cores, "wrk_cores": wrk_cores}


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        return 0.0
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def own_scheduling_group(niceness):
    """Gives this process a session of its own at `niceness` (Linux schedules
    each session as a group; a niceness counts only within its group), so a
    busy machine's other sessions yield the benchmark's cores. Root only."""
    if niceness is None:
        return
    try:
        os.setsid()
    except OSError:
        pass  # already a session leader
    try:
        with open("/proc/self/autogroup", "w") as f:
            f.write(str(niceness))
    except OSError as error:
        print("note: the session's niceness could not be set:", error)


def raw_request(base, method, path, headers=(), body=b"", timeout=60):
    """One request on a connection of its own; gives the status and body."""
    parsed = urllib.parse.urlparse(base)
    connection = http.client.HTTPConnection(parsed.hostname, parsed.port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=dict(headers))
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()
