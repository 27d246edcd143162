#!/usr/bin/env bash
# Load test of lumerin-linkd on each store, in one run, with wrk (keep-alive,
# 2 threads, 32 connections): queries per second of existing codes and
# durable creates per second of distinct long URLs, with their p99, for
#   1. SQLite (WAL, synchronous=FULL), one instance;
#   2. PostgreSQL 15 (synchronous_commit=on, fsync on), one instance;
#   3. PostgreSQL 15, two instances behind haproxy (round robin).
# PostgreSQL is a private server in a temporary folder (tools/serve_postgres.sh),
# reached over its Unix socket; haproxy listens on a free loopback port.
#
#   bash tools/bench_scale_out.sh
#   DURATION=5s URL_LENGTH=64 bash tools/bench_scale_out.sh
#
# Each wrk run is bounded by DURATION (default 20s). Only 127.0.0.1 is used.
set -euo pipefail
cd "$(dirname "$0")/.."

DURATION=${DURATION:-20s}
URL_LENGTH=${URL_LENGTH:-1812}
SEED_CODES=${SEED_CODES:-2000}

source tools/serve_linkd.sh
harness_build bench lumerin-linkd  # Release
work=$(mktemp -d "${TMPDIR:-/tmp}/lumerin-scale-XXXXXX")
chmod 755 "$work"  # the PostgreSQL server runs as another user when this runs as root
pids=()
haproxy_pid=""
cleanup() {
  stop_instances
  bash tools/serve_postgres.sh stop "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT

# A benchmark sends as fast as it can from one address, which the service's
# per-address request limit is there to stop.
LINKD_ARGS="--request-rate 0"

# Starts one more instance on database $1 (log $2); its host goes to hosts.
hosts=()
start_instance() {
  harness_start "$1" "$2"
  pids+=("$LINKD_PID")
  hosts+=("$LINKD_HOST")
  LINKD_PID=""
}

stop_instances() {
  local pid
  for pid in "${pids[@]}"; do
    python3 tools/serve_linkd.py stop "$pid"
  done
  if [[ -n $haproxy_pid ]]; then
    kill -TERM "$haproxy_pid" 2>/dev/null || true
    wait "$haproxy_pid" 2>/dev/null || true
  fi
  pids=()
  hosts=()
  haproxy_pid=""
}

run_wrk() {
  timeout $((${DURATION%s} + 15)) wrk --latency -t2 -c32 -d"$DURATION" --timeout 2s "$@" |
    grep -E 'Requests/sec|^ +99%|Non-2xx|Socket errors'
}

# Runs both loads against $1 (host:port), labelled $2.
measure() {
  harness_seed "$1" "$SEED_CODES" "$work/codes" "$URL_LENGTH"
  echo "== $2: queries of $(wc -l <"$work/codes") existing codes"
  run_wrk -s tools/wrk/linkd_query.lua "http://$1" -- "$work/codes"
  echo "== $2: creates of distinct URLs (durable)"
  run_wrk -s tools/wrk/linkd_create.lua "http://$1" -- "$URL_LENGTH" "$(date +%s%N | cut -c1-9)"
}

echo "URLs of $URL_LENGTH characters, $DURATION a run, $(nproc) cores"

start_instance "$work/links.db" "$work/sqlite.log"
measure "${hosts[0]}" "SQLite, one instance"
stop_instances

uri=$(bash tools/serve_postgres.sh start "$work/pg")
[[ -n $uri ]] || { echo "FAIL: PostgreSQL 15 is not installed"; exit 1; }
# The database "lumerin" of the fresh cluster, owned by the service's role
# (no superuser), as docs/scale-out.md sets it up.
bench_uri=$uri

start_instance "$bench_uri" "$work/pg1.log"
measure "${hosts[0]}" "PostgreSQL, one instance"
stop_instances

start_instance "$bench_uri" "$work/pg1.log"
start_instance "$bench_uri" "$work/pg2.log"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/haproxy.cfg" <<CFG
global
  maxconn 4096
defaults
  mode http
  timeout connect 2s
  timeout client 30s
  timeout server 30s
  option http-keep-alive
frontend links
  bind 127.0.0.1:$port
  default_backend linkd
backend linkd
  balance roundrobin
  option httpchk GET /healthz
  http-check expect status 200
  default-server check inter 1s fall 2 rise 2
  server linkd1 ${hosts[0]}
  server linkd2 ${hosts[1]}
CFG
haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.log" 2>&1 &
haproxy_pid=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break
  sleep 0.1
done
measure "127.0.0.1:$port" "PostgreSQL, two instances behind haproxy"
stop_instances

echo "links in PostgreSQL: $(psql -qtA "$bench_uri" -c 'SELECT count(*) FROM links')"
