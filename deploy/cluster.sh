#!/usr/bin/env bash
# A local cluster of the demo shop, on loopback and without root-only paths:
# PostgreSQL in a folder of its own, HOSTS kovhost processes sharing it (and
# one cipher key, one administrator password and one files folder), and
# nginx balancing them on one address. Prints the address; Ctrl-C stops
# everything.
#
#   deploy/cluster.sh [BUILD]        (make cluster; BUILD defaults to build)
#
# HOSTS (default 3), PORT (nginx, default 8090) and CLUSTER_DIR (default
# BUILD/cluster; kept between runs, so the shop keeps its baskets) may be set,
# and for tuning THREADS (each host's worker threads, default 128),
# NGINX_WORKERS (default 4) and KEEPALIVE (idle connections each nginx worker
# keeps to the hosts, default 32);
# ENGINE=sqlite serves one host from its own SQLite file instead (for
# comparison). With pg_autoctl installed, PostgreSQL is a primary with a
# synchronous standby and automatic failover (deploy/pg-ha.sh) and the hosts
# get both servers' address; ENGINE=single keeps one PostgreSQL server.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
hosts=${HOSTS:-3}
port=${PORT:-8090}
dir=$(realpath -m "${CLUSTER_DIR:-$build/cluster}")
for tool in "$build/kovhost" "$build/libkovbasket.so" /usr/sbin/nginx; do
  [ -e "$tool" ] || { echo "cluster: $tool is missing (make build; apt-get install nginx-light)" >&2; exit 1; }
done
mkdir -p "$dir"
pids=()
stop() {
  trap - INT TERM EXIT
  echo
  echo "stopping the cluster"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -d "$dir/postgres" ] && tools/test-postgres.sh halt "$dir/postgres" || true
  [ -d "$dir/pg-ha" ] && deploy/pg-ha.sh stop "$dir/pg-ha" || true
}
trap stop INT TERM EXIT

# PostgreSQL, kept in its folder from run to run.
if [ "${ENGINE:-postgresql}" = sqlite ]; then
  hosts=1
  database=$dir/host1/kovhost.db
elif [ "${ENGINE:-}" != single ] && command -v pg_autoctl >/dev/null; then
  deploy/pg-ha.sh start "$dir/pg-ha" kovshop
  database=$(cat "$dir/pg-ha/address")
else
  tools/test-postgres.sh start "$dir/postgres" kovshop keep
  database=$(cat "$dir/postgres/address")
fi

# What every host shares: the key that protects the buy-me payloads, the
# administrator's credentials, the files folder the orders go to.
if [ ! -s "$dir/cipher-key" ]; then
  (umask 077; python3 -c 'import secrets; print(secrets.token_hex(16))' >"$dir/cipher-key")
fi
# Host n listens on PORT + n, always the same: nginx lists every host, so one
# that is stopped and started again on its port is back in the rotation once
# nginx tries it again (fail_timeout), with nothing to change by hand.
# BUILD/cluster/hostN/start.sh starts host n again.
upstreams=""
for n in $(seq 1 "$hosts"); do
  hostport=$((port + n))
  mkdir -p "$dir/host$n"
  (umask 077; cat >"$dir/host$n/kovhost.conf" <<CONF
database = $database
cipher-key = $(cat "$dir/cipher-key")
credentials = $dir/admin-credentials
files = $dir/files
site-domain = 127.0.0.1:$port
threads = ${THREADS:-128}
CONF
  )
  cat >"$dir/host$n/start.sh" <<START
#!/bin/sh
cd "$PWD" && exec "$(realpath "$build/kovhost")" --site site --data "$dir/host$n" --port $hostport \\
  --module "$(realpath "$build/libkovbasket.so")" --config "$dir/host$n/kovhost.conf" \\
  >>"$dir/host$n/stdout.txt" 2>>"$dir/host$n/stderr.txt"
START
  chmod +x "$dir/host$n/start.sh"
  : >"$dir/host$n/stdout.txt"
  "$dir/host$n/start.sh" &
  pids+=($!)
  # One at a time: the first makes the tables and the administrator's password.
  for _ in $(seq 1 100); do
    grep -q "kovhost listening" "$dir/host$n/stdout.txt" 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$dir/host$n/stderr.txt" >&2; exit 1; }
    sleep 0.1
  done
  grep -h "admin password" "$dir/host$n/stdout.txt" || true
  upstreams+="    server 127.0.0.1:$hostport max_fails=1 fail_timeout=3s;"$'\n'
  echo "kovhost $n on 127.0.0.1:$hostport"
done

mkdir -p "$dir/nginx"
cat >"$dir/nginx/nginx.conf" <<CONF
# Each connection to a host has a thread of its own (up to 1,024), so the
# idle connections nginx keeps hold none of the host's workers. Four workers
# keeping 32 idle connections each spare most requests a new connection (with
# one worker keeping 16, nginx was what the cluster's throughput ran into),
# and they let them go before kovhost would, so a request never lands on a
# closing one.
worker_processes ${NGINX_WORKERS:-4};
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  upstream kovhost {
$upstreams    keepalive ${KEEPALIVE:-32};
    keepalive_timeout 2s;
    keepalive_requests 90;
  }
  server {
    listen 127.0.0.1:$port;
    client_max_body_size 16m;
    location / {
      proxy_pass http://kovhost;
      # A host that refuses the connection or does not answer in time is
      # passed over, and nginx leaves it alone for fail_timeout. Only a
      # GET or HEAD is sent on to the next host: without non_idempotent nginx
      # never resends a POST (or PATCH or LOCK), which may have placed an
      # order on the host that went away. http_503 is not listed, so a
      # host's own "try again" reaches the shopper as it is.
      proxy_next_upstream error timeout;
      proxy_next_upstream_tries 3;
      proxy_next_upstream_timeout 10s;
      proxy_connect_timeout 2s;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-For \$remote_addr;
    }
  }
}
CONF
/usr/sbin/nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)
sleep 0.5
kill -0 "${pids[-1]}" 2>/dev/null || { cat "$dir/nginx/error.log" >&2; exit 1; }
echo "the shop: http://127.0.0.1:$port/  ($hosts hosts on $database; Ctrl-C stops)"
wait
