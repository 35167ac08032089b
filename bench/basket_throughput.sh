#!/usr/bin/env bash
# Requests per second and p99 latency of the demo shop's basket page beside a
# static page of the same bytes, served by the same kovhost in the same run,
# with kovhost as the limit: kovhost on cores of its own, wrk on others, wrk
# with enough threads to keep it from being the one that runs out.
#
# Each (lines, connections) point is measured as BENCH_PAIRS interleaved
# pairs (basket, then static, then basket ...), so a load that comes and goes
# on a shared machine falls on both pages alike; the point's figures are the
# medians over its pairs: the pairs' ratios, and the requests/s and p99 of
# each page. Every run also records the cores kovhost and wrk used (CPU
# seconds over wall seconds), which says which of them was the limit, and the
# machine's load average when it started. kovhost's CPU time per request of
# each page gives a third ratio, the static page's over the basket's: what
# the requests/s ratio would be with kovhost's cores to itself, the steadier
# figure on a busy machine.
#
# Usage: bench/basket_throughput.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  the CMake build folder with kovhost and libkovbasket.so
#              (default: build)
#   SECONDS    how long wrk runs against each page, per pair (default: 5)
# Settings (environment):
#   BENCH_LINES        basket sizes, a list (default "10 100")
#   BENCH_CONNECTIONS  wrk connections, a list (default "16 64")
#   BENCH_PAIRS        interleaved pairs per point (default 3)
#   BENCH_SERVER_CPUS  taskset list for kovhost (default 0-3)
#   BENCH_WRK_CPUS     taskset list for wrk (default 4-7)
#   BENCH_WRK_THREADS  wrk threads (default 4; never more than connections)
#   BENCH_NICE         a niceness for the run (e.g. -10, as root): the script
#                      takes a session of its own and gives its scheduling
#                      group that niceness, so that other sessions' work on a
#                      busy machine yields the cores kovhost and wrk are on
#   BENCH_KOVHOST_OPTIONS  more kovhost options, e.g. "--threads 8"
#   BENCH_CONNECTION_CLOSE=1  "Connection: close" on every request
#   BENCH_RESULTS      a file that receives one line per point: lines,
#                      connections, basket and static requests/s, basket and
#                      static p99 in ms (the medians; for plot_throughput.py)
# Needs wrk, python3 and taskset (Debian packages wrk, python3, util-linux).
set -euo pipefail

# Linux schedules each session as a group, and a niceness counts only within
# its group: the run gets a session of its own and the group the niceness.
if [ -n "${BENCH_NICE:-}" ] && [ -z "${KOV_BENCH_OWN_SESSION:-}" ]; then
  KOV_BENCH_OWN_SESSION=1 exec setsid --wait "$0" "$@"
fi
if [ -n "${BENCH_NICE:-}" ] && [ -w /proc/self/autogroup ]; then
  echo "$BENCH_NICE" >/proc/self/autogroup 2>/dev/null ||
    echo "note: the session's niceness could not be set" >&2
fi

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
build="$(cd "${1:-$source_dir/build}" && pwd)"
seconds="${2:-5}"
connection_counts="${BENCH_CONNECTIONS:-16 64}"
line_counts="${BENCH_LINES:-10 100}"
pairs="${BENCH_PAIRS:-3}"
server_cpus="${BENCH_SERVER_CPUS:-0-3}"
wrk_cpus="${BENCH_WRK_CPUS:-4-7}"
wrk_threads="${BENCH_WRK_THREADS:-4}"
results="${BENCH_RESULTS:-}"
niceness="${BENCH_NICE:-0}"
read -r -a kovhost_options <<<"${BENCH_KOVHOST_OPTIONS:-}"
wrk_headers=()
[ "${BENCH_CONNECTION_CLOSE:-0}" = 1 ] && wrk_headers=(-H "Connection: close")

command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)" >&2; exit 2; }
command -v taskset >/dev/null || { echo "taskset is not installed (Debian package util-linux)" >&2; exit 2; }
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
nice -n "$niceness" taskset -c "$server_cpus" "$build/kovhost" --site "$work/site" --data "$work/data" \
  --address 127.0.0.1 --port 0 --module "$build/libkovbasket.so" --access-log "$work/access.log" \
  ${kovhost_options[@]+"${kovhost_options[@]}"} >"$work/stdout" 2>"$work/stderr" &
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
# Posts are taken only from the site's own pages.
post = urllib.request.Request(url, data=body, headers={"Origin": base})
urllib.request.urlopen(post, timeout=30).read()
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

# CPU seconds (user + system) a process has used so far.
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / tick }' "/proc/$1/stat"
}

# Prints requests/s, the p99 latency in ms, and the cores kovhost and wrk
# used during the run. Fails when wrk saw non-2xx answers or broken
# connections; requests slower than wrk's 2 s timeout are only reported.
measure() {
  local url="$1" connections="$2" out
  # wrk needs at least one connection per thread.
  local threads=$((connections < wrk_threads ? connections : wrk_threads))
  local server_before wrk_times
  server_before="$(cpu_seconds "$server_pid")"
  out="$(TIMEFORMAT='wrk-cpu %U %S'; { time timeout $((seconds + 30)) nice -n "$niceness" taskset -c "$wrk_cpus" \
    wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
    ${wrk_headers[@]+"${wrk_headers[@]}"} "$url"; } 2>&1)"
  if grep -q 'Non-2xx' <<<"$out" ||
     grep -qE 'Socket errors: connect [1-9]|read [1-9]|write [1-9]' <<<"$out"; then
    echo "wrk reported failures for $url:" >&2
    echo "$out" >&2
    return 1
  fi
  grep -E 'Socket errors' <<<"$out" | sed 's/^ */  note: /' >&2 || true
  local rps p99 server_cores wrk_cores
  rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  p99="$(awk '$1 == "99%" {
    v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
    if (unit == "us") v /= 1000; else if (unit == "s") v *= 1000; else if (unit == "m") v *= 60000
    print v }' <<<"$out")"
  server_cores="$(awk -v a="$server_before" -v b="$(cpu_seconds "$server_pid")" -v s="$seconds" \
    'BEGIN { printf "%.2f", (b - a) / s }')"
  wrk_cores="$(awk -v s="$seconds" '$1 == "wrk-cpu" { printf "%.2f", ($2 + $3) / s }' <<<"$out")"
  echo "$rps ${p99:-0} $server_cores ${wrk_cores:-0}"
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load_average() { cut -d' ' -f1-3 /proc/loadavg; }

echo "kovhost on cores $server_cpus, wrk -t$wrk_threads on cores $wrk_cpus, niceness $niceness," \
  "$pairs pairs of ${seconds} s"
echo "load average at the start: $(load_average) ($(nproc) cores)"
[ -n "$results" ] && : >"$results"
summary=()
for lines in $line_counts; do
  basket_url="$(prepare_basket "$lines")"
  static_url="$base/basket-static-$lines.htm"
  if command -v curl >/dev/null; then
    echo "basket page, $lines lines: $(size_of "$basket_url") bytes; static page: $(size_of "$static_url") bytes"
  fi
  for connections in $connection_counts; do
    ratios="" p99_ratios="" cpu_ratios="" basket_cpu_all="" static_cpu_all="" basket_all="" static_all="" basket_p99_all="" static_p99_all=""
    for pair in $(seq "$pairs"); do
      load="$(load_average)"
      read -r b_rps b_p99 b_server b_wrk <<<"$(measure "$basket_url" "$connections")"
      read -r s_rps s_p99 s_server s_wrk <<<"$(measure "$static_url" "$connections")"
      printf '%3d lines %3d conn pair %d: basket %9.0f/s p99 %7.2f ms (kovhost %s cores, wrk %s)' \
        "$lines" "$connections" "$pair" "$b_rps" "$b_p99" "$b_server" "$b_wrk"
      printf ' | static %9.0f/s p99 %7.2f ms (kovhost %s, wrk %s) | load %s\n' \
        "$s_rps" "$s_p99" "$s_server" "$s_wrk" "$load"
      ratios+=" $(awk -v b="$b_rps" -v s="$s_rps" 'BEGIN { print (s > 0 ? b / s : 0) }')"
      # kovhost's CPU per request, and the static page's over the basket's:
      # the ratio the server would reach with its cores to itself.
      b_cpu="$(awk -v c="$b_server" -v r="$b_rps" 'BEGIN { print (r > 0 ? c / r * 1e6 : 0) }')"
      s_cpu="$(awk -v c="$s_server" -v r="$s_rps" 'BEGIN { print (r > 0 ? c / r * 1e6 : 0) }')"
      cpu_ratios+=" $(awk -v b="$b_cpu" -v s="$s_cpu" 'BEGIN { print (b > 0 ? s / b : 0) }')"
      basket_cpu_all+=" $b_cpu" static_cpu_all+=" $s_cpu"
      p99_ratios+=" $(awk -v b="$b_p99" -v s="$s_p99" 'BEGIN { print (s > 0 ? b / s : 0) }')"
      basket_all+=" $b_rps" static_all+=" $s_rps" basket_p99_all+=" $b_p99" static_p99_all+=" $s_p99"
    done
    ratio="$(median <<<"$ratios")" p99_ratio="$(median <<<"$p99_ratios")"
    cpu_ratio="$(median <<<"$cpu_ratios")"
    b_cpu="$(median <<<"$basket_cpu_all")" s_cpu="$(median <<<"$static_cpu_all")"
    b_rps="$(median <<<"$basket_all")" s_rps="$(median <<<"$static_all")"
    b_p99="$(median <<<"$basket_p99_all")" s_p99="$(median <<<"$static_p99_all")"
    summary+=("$(printf '| %d | %d | %.0f | %.0f | **%.2f** | %.2f ms | %.2f ms | **%.1f×** | %.0f µs | %.0f µs | %.2f |' \
      "$lines" "$connections" "$b_rps" "$s_rps" "$ratio" "$b_p99" "$s_p99" "$p99_ratio" \
      "$b_cpu" "$s_cpu" "$cpu_ratio")")
    if [ -n "$results" ]; then
      echo "$lines $connections $b_rps $s_rps $b_p99 $s_p99" >>"$results"
    fi
  done
done
echo "load average at the end: $(load_average)"
echo
echo "medians of $pairs interleaved pairs:"
echo "| lines | connections | basket req/s | static req/s | ratio | basket p99 | static p99 | p99 ratio" \
  "| kovhost CPU per basket | per static | CPU ratio |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${summary[@]}"
