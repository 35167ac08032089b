#!/bin/bash
# Runs fuzz targets of a fuzz build for SECONDS each, JOBS at a time, each
# from its checked-in corpus fuzz/corpus/<target>/ (read only) into
# BUILD/corpus/<target>/, with fuzz/dict/<target>.dict when there is one.
# Logs go to BUILD/fuzz-logs/<target>.log; the last lines print each
# target's executions per second, edges and corpus size. Fails when a
# target crashed (its reproducer is in BUILD/fuzz-crashes/<target>/).
#
#   tools/run-fuzzers.sh BUILD SECONDS JOBS [TARGET...]
set -u
build=$1 seconds=$2 jobs=$3
shift 3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
  set -- $(cd "$build/fuzz" && ls -1 | grep '_fuzz$')
fi
mkdir -p "$build/fuzz-logs"

run_one() {
  name=$1
  mkdir -p "$build/corpus/$name" "$build/fuzz-crashes/$name"
  dict=
  [ -f "$source_dir/fuzz/dict/$name.dict" ] && dict="-dict=$source_dir/fuzz/dict/$name.dict"
  # shellcheck disable=SC2086
  nice "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
    -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-crashes/$name/" $dict \
    "$build/corpus/$name" "$source_dir/fuzz/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1
  echo "$name exit $?" >>"$build/fuzz-logs/$name.log"
}


for name in "$@"; do echo "$name"; done | {
  running=0
  while read -r name; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n 2>/dev/null || wait
      running=$((running - 1))
    fi
  done
  wait
}

status=0
printf '%-28s %10s %8s %8s %s\n' target exec/s edges corpus result
for name in "$@"; do
  log="$build/fuzz-logs/$name.log"
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(ls "$build/corpus/$name" | wc -l)
  result=$(tail -1 "$log")
  case $result in *"exit 0") result=ok ;; *) result=CRASH status=1 ;; esac
  printf '%-28s %10s %8s %8s %s\n' "$name" "${execs:-?}" "${edges:-?}" "$corpus" "$result"
done
exit $status
