# shellcheck shell=bash
# The shell side of tools/serve_linkd.py, sourced (not run) by the service
# scripts: every function here calls its commands, so shell and Python start,
# seed and stop lumerin-linkd the same way. Also the session the load and
# attack scripts share.
#
#   LINKD=path/to/lumerin-linkd   use that binary instead of building with
#                                 tools/setup.sh (default preset, build/)

# Sets LINKD to a built lumerin-linkd: $LINKD when set, else the default
# preset's. With arguments (a preset and its targets) builds those instead,
# whatever LINKD says.
# shellcheck disable=SC2120  # the service scripts call it without arguments
harness_build() {
  LINKD=$(python3 tools/serve_linkd.py build "$@") || { echo "$LINKD"; exit 1; }
}

# Stores $2 distinct long URLs of $4 characters (default 200) through the
# service at $1, over one keep-alive connection, and writes their codes to
# the file $3.
harness_seed() {
  python3 tools/serve_linkd.py seed "$@" >/dev/null || exit 1
}

# Waits (up to 10 s) for a server's "listening on ADDR" line in the file $1
# and prints ADDR, or nothing when it never came.
harness_listening_address() {
  python3 tools/serve_linkd.py address "$1" 2>/dev/null | grep -v '^FAIL' || true
}

# Starts lumerin-linkd on database $1, logging to $2, with the options in
# LINKD_ARGS (words; none by default, so the default limits); sets LINKD_PID
# and LINKD_HOST ("127.0.0.1:PORT").
harness_start() {
  local extra=() started
  read -ra extra <<<"${LINKD_ARGS:-}"
  started=$(python3 tools/serve_linkd.py start "$LINKD" "$1" "$2" "${extra[@]}") ||
    { echo "$started"; cat "$2"; exit 1; }
  read -r LINKD_PID LINKD_HOST <<<"$started"
}

# Stops the instance started last, if it still runs.
harness_stop() {
  if [[ -n ${LINKD_PID:-} ]]; then
    python3 tools/serve_linkd.py stop "$LINKD_PID"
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

# The opening the load and attack scripts share: builds lumerin-linkd, makes
# a work directory WORK (named after $1) that goes when the script exits,
# starts the service on WORK/links.db and seeds $2 codes into WORK/codes.
# Background helpers whose pids the script adds to HARNESS_HELPERS are killed
# on exit.
harness_session() {
  harness_build
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/lumerin-$1-XXXXXX")
  HARNESS_HELPERS=()
  trap harness_session_end EXIT
  harness_start "$WORK/links.db" "$WORK/linkd.log"
  echo "lumerin-linkd on $LINKD_HOST (pid $LINKD_PID)"
  harness_seed "$LINKD_HOST" "$2" "$WORK/codes"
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
