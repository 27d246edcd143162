#!/usr/bin/env bash
# Load test of lumerin-linkd on loopback with wrk (keep-alive, 2 threads,
# CONNECTIONS connections, default 32), side by side in one run with
# linkd-reference (bench/): libmicrohttpd with the service's thread model answering a fixed body the
# size of a real query answer, i.e. the HTTP library with no work behind it.
# Three workloads, each against both servers: queries of existing codes,
# durable creates of distinct long URLs (each answered after the fsync of
# the log that holds it; the reference stores nothing), and the 90/10 mix of tools/test_load.sh.
# Prints requests/s, p99, server CPU per request (from /proc/PID/stat) and
# the ratios linkd / reference of the same run, each worker thread's share
# of the workers' CPU (even use of the workers), and the size of the
# write-ahead log each second of the creates run.
#
#   bash tools/bench_service.sh                 Release build in build-bench
#   DURATION=10s URL_LENGTH=64 bash tools/bench_service.sh
#   LINKD_EXTRA="--access-log off" bash tools/bench_service.sh
#   WORKLOADS=creates DURATION=60s bash tools/bench_service.sh
#   CONNECTIONS=128 WORKLOADS=creates bash tools/bench_service.sh
#   ROUNDS=3 WORKLOADS=queries bash tools/bench_service.sh
#   GROWN_LINKS=600000 WORKLOADS=creates bash tools/bench_service.sh
#
# GROWN_LINKS (default 0) first grows the database by that many links
# (tools/bench_grow_db.py; 600,000 make 1.25 GB): a fresh database holds its
# indexes in a few pages, which no service that has been used for a while
# does, and its creates are faster for it.
#
# ROUNDS (default 1) repeats each workload against both servers in turn and
# then prints the medians: the machine's noise moves single runs by 10-15 %.
# Each wrk run is bounded by DURATION (default 20s); the whole script by
# 6 x ROUNDS of them and a little more. Only 127.0.0.1 is used. The figures
# are those of whatever else the machine is running: compare ratios, not
# absolutes.
set -euo pipefail
cd "$(dirname "$0")/.."

DURATION=${DURATION:-20s}
CONNECTIONS=${CONNECTIONS:-32}
URL_LENGTH=${URL_LENGTH:-1812}
SEED_CODES=${SEED_CODES:-2000}
ROUNDS=${ROUNDS:-1}

source tools/serve_linkd.sh
harness_build bench lumerin-linkd linkd-reference  # Release, in build-bench
REFERENCE=build-bench/bench/linkd-reference
work=$(mktemp -d "${TMPDIR:-/tmp}/lumerin-bench-XXXXXX")
reference_pid=""
cleanup() {
  harness_stop
  if [[ -n $reference_pid ]]; then
    kill -TERM "$reference_pid" 2>/dev/null || true
    wait "$reference_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A benchmark sends as fast as it can from one address, which the service's
# per-address request limit is there to stop.
LINKD_ARGS="--request-rate 0 ${LINKD_EXTRA:-}"
if ((${GROWN_LINKS:-0} > 0)); then
  harness_start "$work/links.db" "$work/linkd.log"  # creates the schema
  harness_stop
  python3 tools/bench_grow_db.py "$work/links.db" "$GROWN_LINKS"
  sync  # so that writing the grown file back does not fall into the runs
fi
harness_start "$work/links.db" "$work/linkd.log"
host=$LINKD_HOST
echo "lumerin-linkd on $host (${LINKD_ARGS}), URLs of $URL_LENGTH characters"

# Existing codes to query: created over one keep-alive connection.
harness_seed "$host" "$SEED_CODES" "$work/codes" "$URL_LENGTH"
echo "seeded $(wc -l <"$work/codes") codes"

# The reference answers with a body as large as a real query answer.
answer_bytes=$(curl -s "http://$host/query.php" --data "tinyurl=$(head -1 "$work/codes")" | wc -c)
"$REFERENCE" "$answer_bytes" >"$work/reference.out" &
reference_pid=$!
reference_host=$(harness_listening_address "$work/reference.out")
[[ -n $reference_host ]] || { echo "FAIL: linkd-reference did not start"; exit 1; }
echo "linkd-reference on $reference_host, answers of $answer_bytes bytes"

# CPU time (user + system, in clock ticks) process $1 has used.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# CPU ticks of each of process $1's threads named $2, in thread order.
thread_ticks() {
  local task
  for task in /proc/"$1"/task/*; do
    if [[ $(cat "$task/comm") == "$2" ]]; then awk '{print $14 + $15}' "$task/stat"; fi
  done
}

# Runs wrk against process $1 at $2 (the rest: script and its arguments),
# prints its summary and sets RPS, P99 and CPU_US (server CPU per request).
measure() {
  local pid=$1 target=$2 before after requests workers_before
  shift 2
  before=$(cpu_ticks "$pid")
  workers_before=$(thread_ticks "$pid" MHD-worker)
  timeout $((${DURATION%s} + 15)) wrk --latency -t2 -c"$CONNECTIONS" -d"$DURATION" --timeout 2s \
    -s "$1" "http://$target" -- "${@:2}" >"$work/wrk.out"
  after=$(cpu_ticks "$pid")
  # Each worker's share of the workers' CPU: even use shows as equal shares.
  WORKER_SHARES=$(paste <(echo "$workers_before") <(thread_ticks "$pid" MHD-worker) |
    awk '{used[NR] = $2 - $1; total += used[NR]} END {
      for (i = 1; i <= NR; i++) printf "%s%.0f%%", (i > 1 ? "/" : ""), 100 * used[i] / (total ? total : 1)}')
  requests=$(awk '/requests in/ {print $1}' "$work/wrk.out")
  RPS=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")
  P99=$(awk '$1 == "99%" {print $2}' "$work/wrk.out")
  CPU_US=$(awk -v t=$((after - before)) -v n="$requests" -v hz="$(getconf CLK_TCK)" \
    'BEGIN {printf "%.1f", t * 1e6 / hz / n}')
  grep -E 'Non-2xx|Socket errors' "$work/wrk.out" || true
}

# Median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{value[NR] = $1} END {
    printf "%.2f", NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2}'
}

# Runs workload $1 (a name; $2 "seeded" or "unseeded"; the rest: script and
# arguments) against both servers ROUNDS times, one after the other, and
# prints one line of figures and ratios a round; with more than one round,
# then the medians. A seeded script gets one more argument, a number new in
# every round, so that no round creates the URLs of an earlier one (they
# would be found, not stored).
compare() {
  local name=$1 seeding=$2 round linkd_rps linkd_p99 linkd_cpu linkd_shares rps_ratio cpu_ratio
  local rps_ratios="" cpu_ratios="" p99s="" args
  shift 2
  for ((round = 1; round <= ROUNDS; round++)); do
    args=("$@")
    if [[ $seeding == seeded ]]; then
      seed_serial=$((seed_serial + 1))
      args+=("$((run + seed_serial))")
    fi
    measure "$LINKD_PID" "$host" "${args[@]}"
    linkd_rps=$RPS linkd_p99=$P99 linkd_cpu=$CPU_US linkd_shares=$WORKER_SHARES
    measure "$reference_pid" "$reference_host" "${args[@]}"
    rps_ratio=$(awk -v a="$linkd_rps" -v b="$RPS" 'BEGIN {printf "%.2f", a / b}')
    cpu_ratio=$(awk -v a="$linkd_cpu" -v b="$CPU_US" 'BEGIN {printf "%.2f", a / b}')
    printf '%-8s linkd %9s req/s p99 %8s cpu %6s us/req | reference %9s req/s p99 %8s cpu %6s us/req | ratio req/s %s cpu %s | workers linkd %s reference %s\n' \
      "$name" "$linkd_rps" "$linkd_p99" "$linkd_cpu" "$RPS" "$P99" "$CPU_US" \
      "$rps_ratio" "$cpu_ratio" "$linkd_shares" "$WORKER_SHARES"
    rps_ratios+="$rps_ratio"$'\n' cpu_ratios+="$cpu_ratio"$'\n'
    # wrk prints p99 in us, ms or s; in ms for the median.
    p99s+=$(awk -v t="$linkd_p99" 'BEGIN {
      f = (t ~ /us$/) ? 0.001 : (t ~ /ms$/) ? 1 : 1000; sub(/[a-z]+$/, "", t); printf "%.2f", t * f}')$'\n'
  done
  if ((ROUNDS > 1)); then
    printf '%-8s median of %d rounds: ratio req/s %s cpu %s | linkd p99 %s ms\n' "$name" "$ROUNDS" \
      "$(printf '%s' "$rps_ratios" | median)" "$(printf '%s' "$cpu_ratios" | median)" \
      "$(printf '%s' "$p99s" | median)"
  fi
}

# The write-ahead log's size in KiB, once a second, until killed.
sample_wal() {
  while sleep 1; do
    echo $(($(stat -c %s "$work/links.db-wal" 2>/dev/null || echo 0) / 1024))
  done
}

run=$(date +%s)
seed_serial=0
for workload in ${WORKLOADS:-queries creates mix}; do
  case $workload in
    queries) compare queries unseeded tools/wrk/linkd_query.lua "$work/codes" ;;
    creates)
      sample_wal >"$work/wal" &
      sampler=$!
      compare creates seeded tools/wrk/linkd_create.lua "$URL_LENGTH"
      kill "$sampler"
      echo "write-ahead log during the creates, KiB each second:" $(cat "$work/wal")
      ;;
    mix) compare mix seeded tools/wrk/linkd_mix.lua "$work/codes" ;;
    *) echo "unknown workload $workload" >&2; exit 2 ;;
  esac
done

harness_stop
echo "create answers: $(grep -c '^[^ ]* access POST /create.php 200' "$work/linkd.log" || true) 200," \
  "$(grep -c ' 503 ' "$work/linkd.log" || true) 503"
