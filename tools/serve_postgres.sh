#!/usr/bin/env bash
# A private PostgreSQL 15 for the tests, in a folder of its own, reached only
# through a Unix socket in that folder (no TCP port, so nothing clashes with
# another cluster on the machine). The server runs as an unprivileged user
# (nobody when started as root, as in CI), since PostgreSQL refuses to run
# as root. DIR becomes a symbolic link to a fresh folder under /tmp, which
# that user can reach wherever DIR is (a build tree under /root, say) and
# whose path is short enough for a socket.
#   bash tools/serve_postgres.sh start DIR   initdb into DIR (anew) and start; prints the URI
#   bash tools/serve_postgres.sh restart DIR restart as after a crash (-m immediate)
#   bash tools/serve_postgres.sh halt DIR    stop as in a crash, keep DIR (start again: resume)
#   bash tools/serve_postgres.sh resume DIR  start the halted server again
#   bash tools/serve_postgres.sh stop DIR    stop the server and remove DIR
# Without the PostgreSQL 15 binaries, start prints nothing and succeeds, so
# the tests that need the server skip with a message.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
action=${1:?start, restart, halt, resume or stop}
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
  as_owner "$bin/pg_ctl" -D "$real/data" -l "$real/server.log" -w -t 30 \
    -o "-c listen_addresses='' -c unix_socket_directories='$real' -c max_connections=300" \
    start >/dev/null
}

stop_server() {
  if [[ -n $real && -f $real/data/postmaster.pid ]]; then
    as_owner "$bin/pg_ctl" -D "$real/data" -m "$1" -w stop >/dev/null 2>&1 || true
  fi
}

real=""
[[ -L $dir ]] && real=$(readlink "$dir")

case $action in
  start)
    [[ -x $bin/initdb && -x $bin/pg_ctl ]] || exit 0
    stop_server immediate
    [[ -n $real ]] && rm -rf "$real"
    rm -rf "$dir"
    real=$(mktemp -d /tmp/lumerin-test-pg-XXXXXX)
    chmod 755 "$real"
    [[ $(id -u) -eq 0 ]] && chown nobody "$real"
    mkdir -p "$(dirname "$dir")"
    ln -s "$real" "$dir"
    as_owner "$bin/initdb" -D "$real/data" -U lumerin --auth=trust --no-sync -E UTF8 \
      --locale=C >"$real/initdb.log" 2>&1
    start_server
    echo "postgresql://lumerin@/postgres?host=$real"
    ;;
  restart)
    as_owner "$bin/pg_ctl" -D "$real/data" -l "$real/server.log" -w -t 30 -m immediate restart \
      >/dev/null
    ;;
  halt)
    as_owner "$bin/pg_ctl" -D "$real/data" -w -m immediate stop >/dev/null
    ;;
  resume)
    start_server
    ;;
  stop)
    stop_server fast
    [[ -n $real ]] && rm -rf "$real"
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|restart|halt|resume|stop DIR" >&2
    exit 2
    ;;
esac
