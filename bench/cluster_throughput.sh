#!/usr/bin/env bash
# Throughput of the demo's basket page (10 lines) through nginx under wrk,
# at 16 and 64 connections, for one, two and three kovhost processes on one
# PostgreSQL and for one host on SQLite, in one run (deploy/cluster.sh
# starts each). Prints requests/s and p99 latency, each as a ratio to one
# host on PostgreSQL.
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

# "requests/s p99-ms" of one wrk run.
measure() {
  local out
  out=$(wrk -t4 -c"$2" -d"${seconds}s" --latency "$1")
  if grep -q 'Non-2xx' <<<"$out"; then echo "wrk saw failures:" >&2; echo "$out" >&2; fi
  local rps p99
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  p99=$(awk '$1 == "99%" { v = $2; if (v ~ /us$/) { sub("us", "", v); v /= 1000 }
                           else if (v ~ /ms$/) { sub("ms", "", v) }
                           else if (v ~ /s$/) { sub("s", "", v); v *= 1000 } print v }' <<<"$out")
  echo "$rps $p99"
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

printf '%-11s %5s %5s %12s %9s %10s %9s\n' engine hosts conns requests/s p99-ms "rps/1-PG" "p99/1-PG"
for row in "${results[@]}"; do
  set -- $row
  base=$(printf '%s\n' "${results[@]}" | awk -v c="$3" '$1 == "postgresql" && $2 == 1 && $3 == c')
  awk -v e="$1" -v h="$2" -v c="$3" -v r="$4" -v p="$5" -v base="$base" 'BEGIN {
    split(base, b, " "); printf "%-11s %5s %5s %12.0f %9.2f %10.2f %9.2f\n", e, h, c, r, p, r / b[4], p / b[5] }'
done
