#!/usr/bin/env bash
# A throw-away PostgreSQL for the tests: a cluster in FOLDER on a free
# loopback port, owned by an unprivileged user when run as root (PostgreSQL
# refuses to run as root), in SQL_ASCII with the C locale so that text is
# kept and compared byte for byte, as SQLite does.
#
#   tools/test-postgres.sh start FOLDER [DB [keep]]  # writes FOLDER/address (a libpq URI)
#   tools/test-postgres.sh stop FOLDER    # stops it and removes FOLDER
#   tools/test-postgres.sh halt FOLDER    # stops it and keeps FOLDER
#
# With "keep", a cluster already in FOLDER is started again as it is.
#
# PGBIN overrides where initdb and pg_ctl are looked for.
set -euo pipefail
action=${1:?start, stop or halt}
folder=$(realpath -m "${2:?folder}")
database=${3:-kovtest}
keep=${4:-}
PGBIN=${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
  echo "test-postgres: no PostgreSQL server binaries (Debian package postgresql)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}
owner=$( [ "$(id -u)" = 0 ] && echo "${PGUSER_OWNER:-nobody}" || id -un )

case "$action" in
  start)
    fresh=yes
    if [ "$keep" = keep ] && [ -f "$folder/data/PG_VERSION" ]; then
      fresh=
    else
      rm -rf "$folder"
      mkdir -p "$folder"
      [ "$(id -u)" = 0 ] && chown "$owner" "$folder"
    fi
    if [ -n "$fresh" ]; then
      as_owner "$PGBIN/initdb" -D "$folder/data" -U kov -A trust -E SQL_ASCII --locale=C \
        >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    fi
    # The free port is only free until someone else takes it (other test
    # runs on the machine pick theirs the same way): a start that fails is
    # tried again on another.
    # A cluster started again keeps its port when it can, so the hosts that
    # use it find it where it was.
    previous=
    if [ -z "$fresh" ] && [ -f "$folder/address" ]; then
      previous=$(sed -n 's|.*@127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$folder/address")
    fi
    for try in 1 2 3; do
      port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
      if [ "$try" = 1 ] && [ -n "$previous" ]; then port=$previous; fi
      if as_owner "$PGBIN/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
        -o "-p $port -k $folder -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=400 -c synchronous_commit=off" \
        start >/dev/null; then
        break
      fi
      if [ "$try" = 3 ]; then cat "$folder/server.log" >&2; exit 1; fi
      as_owner "$PGBIN/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    done
    if [ -n "$fresh" ]; then
      as_owner "$PGBIN/createdb" -h 127.0.0.1 -p "$port" -U kov "$database"
    fi
    echo "postgresql://kov@127.0.0.1:$port/$database" >"$folder/address"
    ;;
  halt)
    if [ -d "$folder/data" ]; then
      as_owner "$PGBIN/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    ;;
  stop)
    if [ -d "$folder/data" ]; then
      as_owner "$PGBIN/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    ;;
  *)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac
