#!/usr/bin/env bash
# The limits of lumerin-linkd under attack, with its default options: codes
# guessed from one address for SECONDS_ (default 20) while a client on
# another address looks up stored codes; 2,000 connections holding 60,000
# bytes each of a declared 64 KiB body; 300 connections of one address
# declaring 64 KiB bodies, reopened at up to 150 a second, while another
# address creates and queries; floods of idle connections past the
# connection limit (3x800, 2x1000, 1x1100 from 127.0.0.2-4); the database
# file deleted while creates stream in. PASS when guessing is held to the
# miss limit, the good clients are never refused, the bodies stay within
# their budget, the service answers and lets go of every flood, and no
# create sent after the file went is answered with a code. Loopback
# addresses only; every step is bounded in time.
#
#   bash tools/test_limits.sh
#   SECONDS_=10 LINKD=build-x/service/lumerin-linkd bash tools/test_limits.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/serve_linkd.sh

seconds=${SECONDS_:-20}
# Under 5 s the burst of misses alone would make the whole measurement.
harness_require_seconds SECONDS_ "$seconds" 5
harness_session limits 200

verdict=PASS
timeout $((seconds + 30)) python3 tools/attack_linkd.py enumerate "$LINKD_HOST" "$seconds" \
  "$WORK/codes" || verdict=FAIL
timeout 120 python3 tools/attack_linkd.py bodies "$LINKD_HOST" "$LINKD_PID" 2000 || verdict=FAIL
timeout 60 python3 tools/attack_linkd.py hog "$LINKD_HOST" 10 "$WORK/codes" || verdict=FAIL
for shape in 3x800 2x1000 1x1100; do
  timeout 60 python3 tools/attack_linkd.py flood "$LINKD_HOST" "$LINKD_PID" "$shape" "$WORK/codes" ||
    verdict=FAIL
done
kill -0 "$LINKD_PID" 2>/dev/null || { echo "lumerin-linkd died"; verdict=FAIL; }
harness_stop
timeout 60 python3 tools/attack_linkd.py vanish "$LINKD" "$WORK" || verdict=FAIL
echo "test_limits: $verdict"
[[ $verdict == PASS ]]
