#!/usr/bin/env bash
# Installs what is missing to build and run (not the test tools), builds the
# three programs (not the tests), and opens the Lumerin window. The window
# finds the link service, or starts a per-user lumerin-linkd itself when none
# answers (database under ${XDG_DATA_HOME:-~/.local/share}/lumerin/), and
# leaves it running for the next program: `lumerin-linkd --stop-local` ends it.
#   bash tools/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi

bash tools/setup.sh run
# In the build tree lumerin-linkd does not lie beside the window program, so
# the window finds it on PATH (wherever under build/service/ it is built).
linkd=$(find build/service -name lumerin-linkd -type f -perm -u+x | head -n 1)
[[ -n $linkd ]] || { echo "run: lumerin-linkd was not built" >&2; exit 1; }
PATH="$PWD/$(dirname "$linkd"):$PATH" exec build/app/lumerin
