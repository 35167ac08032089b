#!/usr/bin/env bash
# Throughput of the demo's basket page (10 lines) through nginx under wrk,
# at 16 and 64 connections, for one, two and three kovhost processes on one
# PostgreSQL and for one host on SQLite, in one run (deploy/cluster.sh
# starts each). Prints requests/s and p99 latency, each as a ratio to one
# host on PostgreSQL, and the cores kovhost, PostgreSQL and nginx used
# during each run (what the curve runs into).
#
#   bench/cluster_throughput.sh [BUILD [SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-5}
port=${PORT:-8097}
command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kovhost-cluster-bench-XXXXXX")
chmod 755 "$work"  # PostgreSQL runs as another user when started by root
cluster_pid=""
finish() {
  if [ -n "$cluster_pid" ]; then kill -TERM "$cluster_pid" 2>/dev/null || true; wait "$cluster_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT

# A ten-line basket; prints its page's address.
basket() {
  python3 - "$1" <<'PY'
import re, sys, urllib.parse, urllib.request
base = sys.argv[1]
catalog = urllib.request.urlopen(base + "/index.html", timeout=10).read().decode()
token = re.search(r"kovToken=([0-9A-Z]+)", catalog).group(1)
names = re.findall(r'name="(kovBuyMe=[^"]+)"', catalog)
fields = [(names[i % len(names)], "1") for i in range(10)]
fields += [("size", "M"), ("colour", "Navy"), ("glaze", "Sand")]
url = base + "/basket.html?kovToken=" + token
urllib.request.urlopen(urllib.request.Request(url, data=urllib.parse.urlencode(fields).encode()),
                       timeout=10).read()
print(url)
PY
}

# CPU ticks used so far by each kind of process of the cluster, as
# "pid:kind:ticks" words (a process that starts during a run counts from
# zero; one that ends during it is missed).
cpu_ticks() {
  python3 - <<'PY'
import os
kinds = {"kovhost", "postgres", "nginx"}
words = []
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        stat = open(f"/proc/{pid}/stat").read()
    except OSError:
        continue
    comm = stat[stat.index("(") + 1:stat.rindex(")")]
    if comm in kinds:
        fields = stat[stat.rindex(")") + 2:].split()
        words.append(f"{pid}:{comm}:{int(fields[11]) + int(fields[12])}")
print(" ".join(words))
PY
}

# Cores each kind of process used between two cpu_ticks snapshots, as
# "kovhost postgres nginx".
cores_used() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
before = {w.split(":")[0]: int(w.split(":")[2]) for w in sys.argv[1].split()}
used = {"kovhost": 0, "postgres": 0, "nginx": 0}
for word in sys.argv[2].split():
    pid, kind, ticks = word.split(":")
    used[kind] += int(ticks) - before.get(pid, 0)
tick = os.sysconf("SC_CLK_TCK") * float(sys.argv[3])
print(" ".join(f"{used[k] / tick:.2f}" for k in ("kovhost", "postgres", "nginx")))
PY
}

# "requests/s p99-ms kovhost-cores postgres-cores nginx-cores" of one wrk run.
measure() {
  local out before
  before=$(cpu_ticks)
  out=$(wrk -t4 -c"$2" -d"${seconds}s" --latency "$1")
  if grep -q 'Non-2xx' <<<"$out"; then echo "wrk saw failures:" >&2; echo "$out" >&2; fi
  local rps p99
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  p99=$(awk '$1 == "99%" { v = $2; if (v ~ /us$/) { sub("us", "", v); v /= 1000 }
                           else if (v ~ /ms$/) { sub("ms", "", v) }
                           else if (v ~ /s$/) { sub("s", "", v); v *= 1000 } print v }' <<<"$out")
  echo "$rps $p99 $(cores_used "$before" "$(cpu_ticks)" "$seconds")"
}

results=()
for setup in "postgresql 1" "postgresql 2" "postgresql 3" "sqlite 1"; do
  set -- $setup
  rm -rf "$work/cluster"
  ENGINE=$1 HOSTS=$2 PORT=$port CLUSTER_DIR="$work/cluster" setsid deploy/cluster.sh "$build" \
    >"$work/cluster.log" 2>&1 &
  cluster_pid=$!
  for _ in $(seq 300); do grep -q "the shop:" "$work/cluster.log" && break; sleep 0.1; done
  grep -q "the shop:" "$work/cluster.log" || { cat "$work/cluster.log" >&2; exit 1; }
  url=$(basket "http://127.0.0.1:$port")
  for connections in 16 64; do
    results+=("$1 $2 $connections $(measure "$url" "$connections")")
  done
  kill -TERM "$cluster_pid"; wait "$cluster_pid" 2>/dev/null || true; cluster_pid=""
done

printf '%-11s %5s %5s %12s %9s %10s %9s %8s %8s %8s\n' engine hosts conns requests/s p99-ms "rps/1-PG" \
  "p99/1-PG" "kovhost" "postgres" "nginx"
for row in "${results[@]}"; do
  set -- $row
  base=$(printf '%s\n' "${results[@]}" | awk -v c="$3" '$1 == "postgresql" && $2 == 1 && $3 == c')
  awk -v e="$1" -v h="$2" -v c="$3" -v r="$4" -v p="$5" -v base="$base" -v k="$6" -v g="$7" -v n="$8" 'BEGIN {
    split(base, b, " ")
    printf "%-11s %5s %5s %12.0f %9.2f %10.2f %9.2f %8s %8s %8s\n", e, h, c, r, p, r / b[4], p / b[5], k, g, n }'
done
