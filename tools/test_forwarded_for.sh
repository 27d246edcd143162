#!/usr/bin/env bash
# Two lumerin-linkd instances with their default limits and --trusted-proxy
# 127.0.0.1 behind haproxy, configured as docs/scale-out.md says (option
# forwardfor, round robin), each on a database of its own. A client forges
# X-Forwarded-For: COUNT (default 3,000) code guesses from 127.0.0.2, each
# naming a fresh address; then 127.0.0.3 names 127.0.0.4 until it is
# refused, and 127.0.0.4 sends five queries of its own. PASS when the guesses
# are held to the instances' miss limits and 127.0.0.4 keeps its allowance.
# Loopback only; every step is bounded in time.
#
#   bash tools/test_forwarded_for.sh
#   COUNT=500 LINKD=build-x/service/lumerin-linkd bash tools/test_forwarded_for.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/serve_linkd.sh

harness_build
work=$(mktemp -d "${TMPDIR:-/tmp}/lumerin-forwarded-XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

LINKD_ARGS="--trusted-proxy 127.0.0.1"
hosts=()
for instance in 1 2; do
  harness_start "$work/links$instance.db" "$work/linkd$instance.log"
  pids+=("$LINKD_PID")
  hosts+=("$LINKD_HOST")
  LINKD_PID=""
done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/haproxy.cfg" <<CONFIG
global
  maxconn 2000
defaults
  mode http
  timeout connect 2s
  timeout client 30s
  timeout server 30s
  option http-keep-alive
  option forwardfor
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
CONFIG
/usr/sbin/haproxy -db -f "$work/haproxy.cfg" >"$work/haproxy.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
  curl -s -o /dev/null -m 1 "http://127.0.0.1:$port/healthz" && break
  sleep 0.1
done
echo "haproxy on 127.0.0.1:$port in front of ${hosts[*]}"
timeout 300 python3 tools/attack_linkd.py forge "127.0.0.1:$port" "${COUNT:-3000}"
