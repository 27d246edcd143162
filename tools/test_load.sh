#!/usr/bin/env bash
# Load test of lumerin-linkd: wrk with keep-alive (2 threads, 32 connections)
# for DURATION seconds (default 60) against a mix of 90 % queries of existing
# codes and 10 % creates of new long URLs. PASS when there is no error answer
# (non-2xx) and no socket error, and resident memory at the end is no more
# than 10 % (plus 4 MiB) above its value half way through the run. The first
# 20 s or so are warm-up, when SQLite's page caches (32 MiB a connection)
# fill, so the baseline is taken after them: DURATION must be at least 40.
# Prints the latency distribution (p99 included) and the memory samples
# taken each second from /proc/PID/status. The service runs without its
# per-address request limit, which one wrk address would hit at once.
# 127.0.0.1 only.
#
#   bash tools/test_load.sh
#   DURATION=40 LINKD=build-x/service/lumerin-linkd bash tools/test_load.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/serve_linkd.sh

duration=${DURATION:-60}
# The baseline of memory growth is the middle of the run, after the
# warm-up, so a shorter run has none worth comparing with.
harness_require_seconds DURATION "$duration" 40
half=$((duration / 2))
LINKD_ARGS="--request-rate 0"
harness_session load 2000

# One VmRSS sample (kB) a second for as long as the run lasts.
(for _ in $(seq $((duration + 2))); do
  awk '/^VmRSS:/ {print $2}' "/proc/$LINKD_PID/status" 2>/dev/null || true
  sleep 1
done) >"$WORK/rss" &
sampler=$!
HARNESS_HELPERS+=("$sampler")

timeout $((duration + 20)) wrk --latency -t2 -c32 -d"${duration}s" --timeout 2s \
  -s tools/wrk/linkd_mix.lua "http://$LINKD_HOST" -- "$WORK/codes" "$(date +%s)" | tee "$WORK/wrk"
wait "$sampler" || true

rss_half=$(sed -n "${half}p" "$WORK/rss")
rss_end=$(tail -n 1 "$WORK/rss")
rss_max=$(sort -n "$WORK/rss" | tail -n 1)
non2xx=$(sed -n 's/^mix: non-2xx \([0-9]*\),.*/\1/p' "$WORK/wrk")
socket=$(sed -n 's/^mix: [0-9]* requests, \([0-9]*\) socket errors.*/\1/p' "$WORK/wrk")
echo "resident memory: $(head -n 1 "$WORK/rss") kB at the start, ${rss_half} kB after ${half} s," \
  "${rss_end} kB at the end, ${rss_max} kB at most"
echo "resident memory each second (kB): $(tr '\n' ' ' <"$WORK/rss")"

verdict=PASS
[[ ${non2xx:-x} == 0 ]] || { echo "error answers: ${non2xx:-unknown}"; verdict=FAIL; }
[[ ${socket:-x} == 0 ]] || { echo "socket errors: ${socket:-unknown}"; verdict=FAIL; }
if [[ -z $rss_half || -z $rss_end ]] || ((rss_end > rss_half + rss_half / 10 + 4096)); then
  echo "resident memory grew in the second half of the run"
  verdict=FAIL
fi
echo "test_load: $verdict"
[[ $verdict == PASS ]]
