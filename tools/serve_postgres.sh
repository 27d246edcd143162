#!/usr/bin/env bash
# A private PostgreSQL 15 for the tests, in a folder of its own, reached only
# through a Unix socket in that folder (no TCP port, so nothing clashes with
# another cluster on the machine). The server runs as an unprivileged user
# (nobody when started as root, as in CI), since PostgreSQL refuses to run
# as root. DIR becomes a symbolic link to a fresh folder under /tmp, which
# that user can reach wherever DIR is (a build tree under /root, say) and
# whose path is short enough for a socket.
#
# The cluster is set up as docs/scale-out.md tells operators: the superuser
# "postgres" creates the role "lumerin" (LOGIN, with a password, nothing
# more, as createuser gives) and the database "lumerin" owned by it, and
# every connection authenticates with a password (scram-sha-256). The
# passwords are drawn anew for each cluster and kept in DIR/pgpass (0600,
# the form of ~/.pgpass), which the URIs name with "passfile", so the tests
# connect as operators' services do and see what they see.
#   bash tools/serve_postgres.sh start DIR   initdb into DIR (anew) and start; prints the URI
#                                            of database lumerin as role lumerin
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
    admin_password=$(head -c 18 /dev/urandom | base64 | tr -d '+/=')
    service_password=$(head -c 18 /dev/urandom | base64 | tr -d '+/=')
    (umask 077 && printf '%s\n' "$admin_password" >"$real/admin-password")
    [[ $(id -u) -eq 0 ]] && chown nobody "$real/admin-password"
    as_owner "$bin/initdb" -D "$real/data" -U postgres --auth=scram-sha-256 \
      --pwfile="$real/admin-password" --no-sync -E UTF8 --locale=C >"$real/initdb.log" 2>&1
    rm -f "$real/admin-password"
    (umask 077 && printf '*:*:*:postgres:%s\n*:*:*:lumerin:%s\n' "$admin_password" \
      "$service_password" >"$real/pgpass")
    start_server
    admin="postgresql://postgres@/postgres?host=$real&passfile=$real/pgpass"
    # The statements on stdin: a password never stands in a command line.
    "$bin/psql" -X -q -v ON_ERROR_STOP=1 "$admin" >/dev/null <<SQL
CREATE ROLE lumerin LOGIN PASSWORD '$service_password';
CREATE DATABASE lumerin OWNER lumerin;
SQL
    echo "postgresql://lumerin@/lumerin?host=$real&passfile=$real/pgpass"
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
