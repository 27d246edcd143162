#!/usr/bin/env bash
# The window as a user meets it: Xvfb with a real window manager (openbox), a
# lumerin-linkd of its own behind tools/serve_delay_proxy.py, and the real `lumerin`
# clicked with xdotool. It
#   - checks that the window manager offers no maximise action for the window,
#   - saves pictures of the screen while a long shortening runs and after it
#     (docs/window-shortening.png, docs/window-shortened.png, Chinese locale;
#     docs/window-english.png, an English locale), and of the reason a failed
#     restore shows (docs/window-restore-failed.png),
#   - measures, with lumerin-window-probe, the longest stall of the window's
#     thread while it shortens a 134999-byte text through a proxy that delays
#     every chunk by 10 ms each way (a 20 ms round trip), in three runs.
# The programs are the "default" preset's, in build/.
#   bash tools/test_window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/serve_linkd.sh

harness_build default lumerin lumerin-window-probe lumerin-linkd
window=$(realpath build/app/lumerin)
probe=$(realpath build/app/lumerin-window-probe)

work=$(mktemp -d)
pids=()
# shellcheck disable=SC2317  # reached through the trap
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  harness_stop
  rm -rf "$work"
}
trap stop_all EXIT

# Starts "$@" in the background with its stdout in $work/$name.out and its
# pid in pids.
start() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
}

# Waits for the "listening on ADDR" line of what start() named $1; prints ADDR.
address_of() {
  local address
  address=$(harness_listening_address "$work/$1.out")
  if [[ -z $address ]]; then
    echo "test_window: $1 did not start" >&2
    cat "$work/$1.err" >&2
    return 1
  fi
  echo "$address"
}

Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
DISPLAY=:$(<"$work/display")
export DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

harness_start "$work/links.db" "$work/linkd.log"
service=$LINKD_HOST

# The real program with the environment "$@"; sets id to its window once the
# window is mapped.
open_window() {
  env "$@" QT_QPA_PLATFORM=xcb "$window" 2>/dev/null &
  pids+=($!)
  id=$(xdotool search --sync --onlyvisible --name '^Lumerin - ' | head -n 1)
}

# A click at (x, y) of the window's client area.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

grab() { "$probe" --grab-screen "$(realpath -m "$1")" 2>/dev/null; }

start slow python3 tools/serve_delay_proxy.py --target "$service" --delay-ms 150
slow=$(address_of slow)
open_window LUMERIN_SERVICE="$slow" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
echo "allowed actions: ${actions#*= }"
if [[ $actions == *MAXIMIZE* ]]; then
  echo "test_window: FAILED, the window manager offers to maximise the window" >&2
  exit 1
fi

# 按钮3 ("缩短") sits at (184, 16) in 分组框1 at (8, 328); the Chinese usage
# text takes 5 requests (4 parts, then the index): two rounds of 300 ms
# through this proxy, with a key left empty, so the note after it warns.
click "$id" 230 356
sleep 0.5
grab docs/window-shortening.png
sleep 4
grab docs/window-shortened.png
# A code nobody stored: 编辑框10 at (256, 16) and 按钮4 at (16, 48) in
# 分组框2 at (296, 288).
click "$id" 590 314
xdotool type --window "$id" zzzzz
click "$id" 350 348
sleep 2
grab docs/window-restore-failed.png
echo "screenshots: docs/window-shortening.png docs/window-shortened.png" \
  "docs/window-restore-failed.png"
kill "${pids[-1]}"

open_window LUMERIN_SERVICE="$slow" LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
click "$id" 230 356
sleep 0.5
grab docs/window-english.png
echo "screenshot: docs/window-english.png"
kill "${pids[-1]}"

start near python3 tools/serve_delay_proxy.py --target "$service" --delay-ms 10
near=$(address_of near)
for _ in 1 2 3; do
  LUMERIN_SERVICE=$near QT_QPA_PLATFORM=xcb "$probe" --shorten 2>/dev/null
done | awk '
  { value[$1] = value[$1] " " $2 }
  END { for (key in value) print key ":" value[key] }' | sort
