#!/usr/bin/env bash
# Requests per second of the demo shop's basket page holding 10 lines, next to
# a static page of the same size served by the same kovhost in the same run,
# both under wrk at 16 connections on loopback.
#
# Usage: bench/basket_throughput.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  the CMake build folder with kovhost and libkovbasket.so
#              (default: build)
#   SECONDS    how long wrk runs against each page (default: 5)
# BENCH_CONNECTION_CLOSE=1 sends "Connection: close" with every request, to
# compare with keep-alive connections (wrk's default).
# BENCH_LINES (default "10") and BENCH_CONNECTIONS (default "16") may each
# list several values; every pair is measured. BENCH_RESULTS names a file
# that receives one line per pair: lines, connections, basket and static
# requests/s, basket and static p99 latency in ms (for plot_throughput.py).
# Needs wrk and python3 (Debian packages wrk, python3).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
build="$(cd "${1:-$source_dir/build}" && pwd)"
seconds="${2:-5}"
connection_counts="${BENCH_CONNECTIONS:-16}"
line_counts="${BENCH_LINES:-10}"
results="${BENCH_RESULTS:-}"
wrk_headers=()
[ "${BENCH_CONNECTION_CLOSE:-0}" = 1 ] && wrk_headers=(-H "Connection: close")

command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)" >&2; exit 2; }
[ -x "$build/kovhost" ] || { echo "$build/kovhost has not been built" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kovhost-bench-XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A copy of the site, so that the static page can sit beside the real ones.
cp -r "$source_dir/site" "$work/site"
"$build/kovhost" --site "$work/site" --data "$work/data" --address 127.0.0.1 --port 0 \
  --module "$build/libkovbasket.so" --access-log "$work/access.log" \
  >"$work/stdout" 2>"$work/stderr" &
server_pid=$!

base=""
for _ in $(seq 200); do
  base="$(sed -n 's|.*kovhost listening on \(http://[^ ]*\).*|\1|p' "$work/stdout" | head -n 1)"
  [ -n "$base" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$base" ]; then
  echo "kovhost did not start:" >&2
  cat "$work/stdout" "$work/stderr" >&2
  exit 1
fi
base="${base%/}"

# One visitor per basket size: take a token from the catalog's links, post
# the buy-me inputs in one form (one line each), then keep the basket page as
# it is served, as the static page of the same bytes.
prepare_basket() {
  local count="$1"
  python3 - "$base" "$count" "$work/site/basket-static-$count.htm" <<'PY'
import re, sys, urllib.parse, urllib.request

base, count, static_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
catalog = urllib.request.urlopen(base + "/index.html", timeout=10).read().decode()
token = re.search(r"kovToken=([0-9A-Z]+)", catalog)
if not token:
    sys.exit("the catalog's links carry no kovToken")
token = token.group(1)
names = re.findall(r'name="(kovBuyMe=[^"]+)"', catalog)
if not names:
    sys.exit("the catalog has no buy-me inputs")
fields = [(names[i % len(names)], "1") for i in range(count)]
fields += [("size", "M"), ("colour", "Navy"), ("glaze", "Sand")]
url = base + "/basket.html?kovToken=" + token
body = urllib.parse.urlencode(fields).encode()
urllib.request.urlopen(urllib.request.Request(url, data=body), timeout=30).read()
page = urllib.request.urlopen(url, timeout=30).read()
shown = page.count(b'name="kovSBModifiableQuantity---')
if shown != count:
    sys.exit("the basket shows %d lines, not %d" % (shown, count))
with open(static_path, "wb") as out:
    out.write(page)
print(url)
PY
}

size_of() { curl -s -o /dev/null -w '%{size_download}' "$1"; }

# Prints requests/s and the p99 latency in ms. Fails when wrk saw non-2xx
# answers or broken connections; requests slower than wrk's 2 s timeout are
# only reported.
measure() {
  local url="$1" connections="$2" out
  # wrk needs at least one connection per thread.
  local threads=$((connections < 2 ? connections : 2))
  out="$(timeout $((seconds + 30)) wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
    ${wrk_headers[@]+"${wrk_headers[@]}"} "$url")"
  if grep -q 'Non-2xx' <<<"$out" ||
     grep -qE 'Socket errors: connect [1-9]|read [1-9]|write [1-9]' <<<"$out"; then
    echo "wrk reported failures for $url:" >&2
    echo "$out" >&2
    return 1
  fi
  grep -E 'Socket errors' <<<"$out" | sed 's/^ */  note: /' >&2 || true
  local rps p99
  rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  p99="$(awk '$1 == "99%" {
    v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
    if (unit == "us") v /= 1000; else if (unit == "s") v *= 1000; else if (unit == "m") v *= 60000
    print v }' <<<"$out")"
  echo "$rps ${p99:-0}"
}

[ -n "$results" ] && : >"$results"
for lines in $line_counts; do
  basket_url="$(prepare_basket "$lines")"
  static_url="$base/basket-static-$lines.htm"
  if command -v curl >/dev/null; then
    echo "basket page, $lines lines: $(size_of "$basket_url") bytes; static page: $(size_of "$static_url") bytes"
  fi
  for connections in $connection_counts; do
    read -r basket_rps basket_p99 <<<"$(measure "$basket_url" "$connections")"
    read -r static_rps static_p99 <<<"$(measure "$static_url" "$connections")"
    echo "connections: $connections"
    echo "basket page, $lines lines: $basket_rps requests/s (p99 $basket_p99 ms)"
    echo "static page, same size:   $static_rps requests/s (p99 $static_p99 ms)"
    awk -v b="$basket_rps" -v s="$static_rps" \
      'BEGIN { printf "ratio basket/static:      %.3f\n", (s > 0 ? b / s : 0) }'
    if [ -n "$results" ]; then
      echo "$lines $connections $basket_rps $static_rps $basket_p99 $static_p99" >>"$results"
    fi
  done
done
