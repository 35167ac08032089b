#!/usr/bin/env bash
# Installs a build into a temporary prefix, then builds the example host in
# examples/ against that prefix the two ways an integrator would (pkg-config,
# CMake's find_package) and runs it.
# Usage: tests/install/run.sh BUILD_DIR
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for f in include/kov/module.h bin/kovhost; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

# Every run must register the module and render the tag (the protected
# value in the input's name is base64 text in lines).
check_run() {
  local name="$1"; shift
  "$@" > "$work/$name.out"
  grep -q '^registered: Shopping Basket Module$' "$work/$name.out" &&
    grep -q '^tag: kovBuyMe$' "$work/$name.out" &&
    tr -d '\r\n' < "$work/$name.out" |
    grep -q 'output: <input name="kovBuyMe=[A-Za-z0-9+/=]*" type="text" value="1" size="3">' ||
    { echo "$name printed:"; cat "$work/$name.out"; exit 1; }
  echo "$name: ok"
}

export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name kovbasket.pc)")"
module="$(pkg-config --variable=module kovbasket)"
[ -f "$module" ] || { echo "pkg-config names no installed module: $module"; exit 1; }
libdir="$(pkg-config --variable=libdir kovbasket)"
cc -std=c99 -Wall -Wextra -Werror -o "$work/linked" "$source_dir/examples/minimal_host.c" \
  $(pkg-config --cflags --libs kovbasket) -Wl,-rpath,"$libdir"
check_run pkg-config-linked "$work/linked"
cc -std=c99 -Wall -Wextra -Werror -DKOV_EXAMPLE_DLOPEN -o "$work/loading" \
  "$source_dir/examples/minimal_host.c" $(pkg-config --cflags kovbasket) -ldl
check_run pkg-config-dlopen "$work/loading" "$module"

cmake -S "$source_dir/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" > "$work/configure.log"
cmake --build "$work/example" > "$work/build.log"
check_run find_package-linked "$work/example/minimal_host"
check_run find_package-dlopen "$work/example/minimal_host_dlopen" "$module"

# The installed server finds the installed module by itself.
"$prefix/bin/kovhost" --site "$source_dir/site" --data "$work/data" --port 0 \
  > "$work/kovhost.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
address=""
for _ in $(seq 300); do  # a loaded machine may take seconds over the first start
  address="$(sed -n 's/^kovhost listening on \(http:[^ ]*\)$/\1/p' "$work/kovhost.log")"
  [ -n "$address" ] && break
  kill -0 $server 2>/dev/null || break
  sleep 0.1
done
[ -n "$address" ] || { echo "installed kovhost did not start:"; cat "$work/kovhost.log"; exit 1; }
python3 -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())' \
  "$address" > "$work/index.html"
grep -q 'name="kovBuyMe=' "$work/index.html" ||
  { echo "the installed kovhost served no buy-me input"; exit 1; }
echo "installed kovhost: ok"
