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
# Needs wrk and python3 (Debian packages wrk, python3).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
build="$(cd "${1:-$source_dir/build}" && pwd)"
seconds="${2:-5}"
connections=16
lines=10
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

# One visitor: take a token from the catalog's links, post ten buy-me inputs
# in one form (ten lines), then keep the basket page as it is served.
basket_url="$(python3 - "$base" "$lines" "$work/site/basket-static.htm" <<'PY'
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
urllib.request.urlopen(urllib.request.Request(url, data=body), timeout=10).read()
page = urllib.request.urlopen(url, timeout=10).read()
shown = page.count(b'name="kovSBModifiableQuantity---')
if shown != count:
    sys.exit("the basket shows %d lines, not %d" % (shown, count))
with open(static_path, "wb") as out:
    out.write(page)
print(url)
PY
)"
static_url="$base/basket-static.htm"

size_of() { curl -s -o /dev/null -w '%{size_download}' "$1"; }
if command -v curl >/dev/null; then
  echo "basket page: $(size_of "$basket_url") bytes; static page: $(size_of "$static_url") bytes"
fi

# Prints requests/s. Fails when wrk saw non-2xx answers or broken
# connections; requests slower than wrk's 2 s timeout are only reported.
measure() {
  local out
  out="$(timeout $((seconds + 30)) wrk -t2 -c"$connections" -d"${seconds}s" ${wrk_headers[@]+"${wrk_headers[@]}"} "$1")"
  if grep -q 'Non-2xx' <<<"$out" ||
     grep -qE 'Socket errors: connect [1-9]|read [1-9]|write [1-9]' <<<"$out"; then
    echo "wrk reported failures for $1:" >&2
    echo "$out" >&2
    return 1
  fi
  grep -E 'Socket errors' <<<"$out" | sed 's/^ */  note: /' >&2 || true
  awk '/^Requests\/sec:/ { print $2 }' <<<"$out"
}

basket_rps="$(measure "$basket_url")"
static_rps="$(measure "$static_url")"
echo "basket page, $lines lines: $basket_rps requests/s"
echo "static page, same size:   $static_rps requests/s"
awk -v b="$basket_rps" -v s="$static_rps" \
  'BEGIN { printf "ratio basket/static:      %.3f\n", (s > 0 ? b / s : 0) }'
