#!/usr/bin/env bash
# Slow and hostile clients against lumerin-linkd, all at once for SECONDS
# (default 30): 500 connections sending a request head one byte a second,
# requests with 100 KB headers, bodies that never end (chunked, and a
# declared length trickled a byte a second), pipelined garbage. Meanwhile four
# well-formed clients query (90 %) and create (10 %); PASS when none of their
# requests fails and their p99 latency stays within BOUND_MS (default 100).
# Prints p50/p99/max. 127.0.0.1 only; every loop stops by itself.
#
#   bash tools/test_hostile_clients.sh
#   SECONDS_=20 LINKD=build-x/service/lumerin-linkd bash tools/test_hostile_clients.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/serve_linkd.sh

seconds=${SECONDS_:-30}
# The attack needs 3 s to build up and the measurement runs 6 s shorter than
# it, so anything under 7 s would measure nothing (or pass a negative time).
harness_require_seconds SECONDS_ "$seconds" 7
harness_session hostile 500

timeout $((seconds + 30)) python3 tools/attack_linkd.py attack "$LINKD_HOST" "$seconds" &
HARNESS_HELPERS+=($!)
sleep 3  # let the slow connections pile up first
echo "service descriptors 3 s into the attack: $(ls "/proc/$LINKD_PID/fd" | wc -l)"
(sleep $((seconds / 2)); echo "service descriptors half way: $(ls "/proc/$LINKD_PID/fd" | wc -l)") &
verdict=PASS
timeout $((seconds + 30)) python3 tools/attack_linkd.py measure "$LINKD_HOST" $((seconds - 6)) \
  "$WORK/codes" "${BOUND_MS:-100}" || verdict=FAIL
wait "${HARNESS_HELPERS[0]}" || true
echo "service connections still open at the end: $(ls "/proc/$LINKD_PID/fd" | wc -l) descriptors"
kill -0 "$LINKD_PID" 2>/dev/null || { echo "lumerin-linkd died"; verdict=FAIL; }
echo "test_hostile_clients: $verdict"
[[ $verdict == PASS ]]
