#!/usr/bin/env bash
# A private PostgreSQL 15 for the tests, in a folder of its own, reached only
# through a Unix socket in that folder (no TCP port, so nothing clashes with
# another cluster on the machine). The server runs as an unprivileged user
# (nobody when started as root, as in CI), since PostgreSQL refuses to run
# as root.
#   bash tools/test_postgres.sh start DIR   initdb into DIR (anew) and start; prints the URI
#   bash tools/test_postgres.sh restart DIR restart as after a crash (-m immediate)
#   bash tools/test_postgres.sh halt DIR    stop as in a crash, keep DIR (start again: resume)
#   bash tools/test_postgres.sh resume DIR  start the halted server again
#   bash tools/test_postgres.sh stop DIR    stop the server and remove DIR
# Without the PostgreSQL 15 binaries, start prints nothing and succeeds, so
# the tests that need the server skip with a message.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
action=${1:?start or stop}
dir=${2:?the folder of the cluster}

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

# fsync stays on: the tests check what survives a crash of the server.
start_server() {
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=300" \
    start >/dev/null
}

case $action in
  start)
    [[ -x $bin/initdb && -x $bin/pg_ctl ]] || exit 0
    # A Unix socket's path is limited to 107 bytes; the socket's own name
    # takes 16 of them.
    if ((${#dir} > 90)); then
      echo "test_postgres: the folder $dir is too long for a socket path (90 at most)" >&2
      exit 1
    fi
    if [[ -f $dir/data/postmaster.pid ]]; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    [[ $(id -u) -eq 0 ]] && chown nobody "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U lumerin --auth=trust --no-sync -E UTF8 \
      --locale=C >"$dir/initdb.log" 2>&1
    start_server
    echo "postgresql://lumerin@/postgres?host=$dir"
    ;;
  restart)
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 -m immediate restart \
      >/dev/null
    ;;
  halt)
    as_owner "$bin/pg_ctl" -D "$dir/data" -w -m immediate stop >/dev/null
    ;;
  resume)
    start_server
    ;;
  stop)
    if [[ -f $dir/data/postmaster.pid ]]; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|restart|halt|resume|stop DIR" >&2
    exit 2
    ;;
esac
