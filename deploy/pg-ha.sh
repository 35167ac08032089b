#!/usr/bin/env bash
# PostgreSQL that survives losing one of its servers, on loopback in FOLDER:
# pg_auto_failover's monitor and two data nodes, a primary and a hot standby
# that confirms every commit (synchronous_commit = on, one synchronous
# standby). When the primary's node goes away the monitor has the standby
# promoted, with nobody's help; a node that comes back rejoins as a standby.
#
#   deploy/pg-ha.sh start FOLDER [DB]   # writes FOLDER/address (multi-host URI)
#   deploy/pg-ha.sh stop FOLDER         # stops the three, keeps FOLDER
#   deploy/pg-ha.sh state FOLDER        # the monitor's view of the nodes
#
# FOLDER is kept between runs: start on an existing one runs it again.
# Run as root, the servers run as PGUSER_OWNER (default postgres, who may use /var/run/postgresql), since
# PostgreSQL refuses root. Each process's output is in FOLDER/NAME.log; the
# process ids in FOLDER/NAME.pid (NAME: monitor, node1, node2).
set -euo pipefail
action=${1:?start, stop or state}
folder=$(realpath -m "${2:?folder}")
database=${3:-kovshop}
PGBIN=${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
command -v pg_autoctl >/dev/null || {
  echo "pg-ha: pg_autoctl is missing (apt-get install postgresql-15-auto-failover pg-auto-failover-cli)" >&2
  exit 1
}
owner=$( [ "$(id -u)" = 0 ] && echo "${PGUSER_OWNER:-postgres}" || id -un )
as_owner() {
  # pg_autoctl keeps its state and configuration under XDG folders: ours.
  local env=(env "PATH=$PGBIN:$PATH" "XDG_CONFIG_HOME=$folder/xdg/config"
    "XDG_DATA_HOME=$folder/xdg/data" "XDG_RUNTIME_DIR=$folder/xdg/run" "PG_CONFIG=$PGBIN/pg_config")
  if [ "$(id -u)" = 0 ]; then
    runuser -u "$owner" -- "${env[@]}" "$@"
  else
    "${env[@]}" "$@"
  fi
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Ports are chosen once and kept, so the hosts' address stays valid.
ports() {
  if [ ! -s "$folder/ports" ]; then
    echo "$(free_port) $(free_port) $(free_port)" >"$folder/ports"
  fi
  read -r monitor_port node1_port node2_port <"$folder/ports"
}

# Runs `pg_autoctl run` for one node in the background, its pid kept.
run_node() {
  local name=$1
  as_owner setsid pg_autoctl run --pgdata "$folder/$name" >>"$folder/$name.log" 2>&1 &
  echo $! >"$folder/$name.pid"
}

wait_for() {  # what, seconds, command...
  local what=$1 seconds=$2
  shift 2
  for _ in $(seq 1 $((seconds * 5))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "pg-ha: $what did not happen within ${seconds}s" >&2
  return 1
}

monitor_uri() { echo "postgres://autoctl_node@127.0.0.1:$monitor_port/pg_auto_failover?sslmode=disable"; }

create_data_node() {
  local name=$1 port=$2
  [ -f "$folder/$name/PG_VERSION" ] && return 0
  as_owner pg_autoctl create postgres --pgdata "$folder/$name" --pgport "$port" \
    --hostname 127.0.0.1 --listen 127.0.0.1 --pgctl "$PGBIN/pg_ctl" --auth trust --no-ssl \
    --username kov --dbname "$database" --name "$name" --monitor "$(monitor_uri)" \
    >>"$folder/$name.log" 2>&1
}

case "$action" in
  start)
    mkdir -p "$folder/xdg/config" "$folder/xdg/data" "$folder/xdg/run"
    [ "$(id -u)" = 0 ] && chown -R "$owner" "$folder"
    chmod 700 "$folder/xdg/run"
    ports
    if [ ! -f "$folder/monitor/PG_VERSION" ]; then
      as_owner pg_autoctl create monitor --pgdata "$folder/monitor" --pgport "$monitor_port" \
        --hostname 127.0.0.1 --pgctl "$PGBIN/pg_ctl" --auth trust --no-ssl \
        >>"$folder/monitor.log" 2>&1
      # Loopback only, every user trusted: a test cluster, not a shop's. (The
      # monitor has no --listen; this line comes after pg_autoctl's own.)
      echo "host all all 127.0.0.1/32 trust" >>"$folder/monitor/pg_hba.conf"
      echo "listen_addresses = '127.0.0.1'" >>"$folder/monitor/postgresql.conf"
      as_owner pg_autoctl stop --pgdata "$folder/monitor" >/dev/null 2>&1 || true
    fi
    run_node monitor
    wait_for "the monitor's start" 30 "$PGBIN/pg_isready" -h 127.0.0.1 -p "$monitor_port"
    # The first node becomes the primary, the second its standby (made
    # from a copy of the primary); one at a time so that the roles are sure.
    for node in "node1 $node1_port" "node2 $node2_port"; do
      read -r name port <<<"$node"
      if [ ! -f "$folder/$name/PG_VERSION" ]; then
        create_data_node "$name" "$port"
        {
          echo "host all all 127.0.0.1/32 trust"
          echo "host replication all 127.0.0.1/32 trust"
        } >>"$folder/$name/pg_hba.conf"
      fi
      run_node "$name"
      wait_for "$name's start" 120 "$PGBIN/pg_isready" -h 127.0.0.1 -p "$port"
    done
    # Writes are taken once the standby confirms them.
    wait_for "a primary with its synchronous standby" 120 \
      sh -c "as=\$(\"$PGBIN/psql\" -qtAX '$(monitor_uri)' -c \"select count(*) from pgautofailover.node where reportedstate in ('primary','secondary')\") && [ \"\$as\" = 2 ]"
    echo "postgresql://kov@127.0.0.1:$node1_port,127.0.0.1:$node2_port/$database?target_session_attrs=read-write&connect_timeout=2" \
      >"$folder/address"
    ;;
  stop)
    for name in node2 node1 monitor; do
      [ -s "$folder/$name.pid" ] || continue
      pid=$(cat "$folder/$name.pid")
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$folder/$name.pid"
    done
    ;;
  state)
    as_owner pg_autoctl show state --pgdata "$folder/monitor"
    ;;
  *)
    echo "usage: $0 start|stop|state FOLDER [DB]" >&2
    exit 2
    ;;
esac
