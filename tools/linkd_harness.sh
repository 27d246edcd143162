# Shared by the service scripts (sourced, not run): finds or builds
# lumerin-linkd, starts and stops one instance on a free loopback port, and
# opens the session the load and hostile-client scripts share.
#
#   LINKD=path/to/lumerin-linkd   use that binary instead of building with
#                                 tools/setup.sh (default preset, build/)

# Sets LINKD to a built lumerin-linkd.
harness_build() {
  if [[ -z ${LINKD:-} ]]; then
    bash tools/setup.sh >&2
    LINKD=build/service/lumerin-linkd
  fi
  [[ -x $LINKD ]] || { echo "FAIL: no lumerin-linkd at $LINKD"; exit 1; }
}

# Builds the Release targets "$@" into BUILD_DIR (default build-bench-service;
# no tests, no window) for the benchmark scripts and sets LINKD to its
# lumerin-linkd.
harness_build_release() {
  BUILD_DIR=${BUILD_DIR:-build-bench-service}
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMERIN_BUILD_TESTS=OFF \
    -DLUMERIN_BUILD_APP=OFF -DLUMERIN_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$BUILD_DIR" --target "$@" -j2 >/dev/null
  LINKD="$BUILD_DIR/service/lumerin-linkd"
}

# Stores $2 distinct long URLs of $3 characters through the service at $1,
# over one keep-alive connection, and writes their codes to the file $4.
harness_seed_long_urls() {
  local pad i
  pad=$(printf 'A%.0s' $(seq $(($3 - 20))))
  for i in $(seq "$2"); do
    ((i == 1)) || echo next
    printf 'url = "http://%s/create.php"\ndata = "url=http://txt1?%08X%s&alias=&access_type=web"\n' \
      "$1" "$i" "$pad"
  done >"$4.curl"
  curl -s -K "$4.curl" | grep -o '\\/[0-9A-Za-z_]*","status":0' |
    sed 's/^\\\/\([^"]*\)".*/\1/' >"$4"
  rm -f "$4.curl"
}

# Waits (up to 10 s) for a server's "listening on ADDR" line in the file $1
# and prints ADDR, or nothing when it never came.
harness_listening_address() {
  for _ in $(seq 200); do
    grep -q '^listening on ' "$1" 2>/dev/null && break
    sleep 0.05
  done
  sed -n 's/^listening on //p' "$1" 2>/dev/null
}

# Starts lumerin-linkd on database $1, logging to $2, with the options in
# LINKD_ARGS (words; none by default, so the default limits); sets LINKD_PID
# and LINKD_HOST ("127.0.0.1:PORT").
harness_start() {
  local out="$2.stdout" extra=()
  read -ra extra <<<"${LINKD_ARGS:-}"
  "$LINKD" --listen 127.0.0.1:0 --db "$1" "${extra[@]}" >"$out" 2>"$2" &
  LINKD_PID=$!
  LINKD_HOST=$(harness_listening_address "$out")
  [[ -n $LINKD_HOST ]] || { echo "FAIL: lumerin-linkd did not start"; cat "$2"; exit 1; }
}

# Stops the instance started last, if it still runs.
harness_stop() {
  if [[ -n ${LINKD_PID:-} ]]; then
    kill -TERM "$LINKD_PID" 2>/dev/null || true
    wait "$LINKD_PID" 2>/dev/null || true
    LINKD_PID=""
  fi
}

# Ends the script with status 2 and a message when the duration setting $1
# (its value $2, in seconds) is below $3, the least that gives a meaningful run.
harness_require_seconds() {
  if (($2 < $3)); then
    echo "$(basename "$0" .sh): $1 must be at least $3 seconds (got $2)" >&2
    exit 2
  fi
}

# The opening the load scripts share: builds lumerin-linkd, makes a work
# directory WORK (named after $1) that goes when the script exits, starts the
# service on WORK/links.db and seeds $2 codes into WORK/codes. Background
# helpers whose pids the script adds to HARNESS_HELPERS are killed on exit.
harness_session() {
  harness_build
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/lumerin-$1-XXXXXX")
  HARNESS_HELPERS=()
  trap harness_session_end EXIT
  harness_start "$WORK/links.db" "$WORK/linkd.log"
  echo "lumerin-linkd on $LINKD_HOST (pid $LINKD_PID)"
  python3 tools/linkd_attack.py seed "$LINKD_HOST" "$2" "$WORK/codes"
}

# Ends what harness_session began (its EXIT trap).
harness_session_end() {
  local helper
  for helper in "${HARNESS_HELPERS[@]}"; do
    kill "$helper" 2>/dev/null || true
  done
  harness_stop
  rm -rf "$WORK"
}
