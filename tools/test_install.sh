#!/usr/bin/env bash
# Installs the Debian packages for real with apt-get, checks the installed
# files and programs, and removes the packages again. Needs root; the test
# command runs it when it is root. The packages come from the given build
# tree (default build/, built by tools/setup.sh).
#   bash tools/test_install.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

if [[ $(id -u) -ne 0 ]]; then
  echo "test_install: needs root (apt-get install)" >&2
  exit 1
fi
for package in lumerin lumerin-linkd; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "test_install: $package is installed already; leaving this machine's installation alone" >&2
    exit 1
  fi
done

work=$(mktemp -d)
service_pid=
cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq lumerin lumerin-linkd >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
cp "$work"/out/*.deb "$work/"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "$work"/lumerin_*.deb "$work"/lumerin-linkd_*.deb >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; exit 1; }

check() {
  local name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "ok: $name"
  else
    echo "FAIL: $name" >&2
    cat "$work/check.log" >&2
    exit 1
  fi
}
check "lumerin-cli --version" lumerin-cli --version
check "lumerin-linkd --help" lumerin-linkd --help
check "lumerin --version" lumerin --version
check "desktop-file-validate" desktop-file-validate /usr/share/applications/lumerin.desktop
check "appstreamcli validate" appstreamcli validate --no-net \
  /usr/share/metainfo/org.lumerin.Lumerin.metainfo.xml
check "systemd-analyze verify (system unit)" \
  systemd-analyze verify /usr/lib/systemd/system/lumerin-linkd.service
mkdir -m 0700 "$work/runtime"  # a user manager needs a runtime directory
check "systemd-analyze verify (user unit)" env XDG_RUNTIME_DIR="$work/runtime" \
  systemd-analyze verify --user /usr/lib/systemd/user/lumerin-linkd.service
for page in lumerin.1 lumerin-cli.1 lumerin-linkd.8; do
  check "man -l $page" bash -c "
    warnings=\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l /usr/share/man/man${page##*.}/$page.gz 2>&1 >/dev/null)
    [[ -z \$warnings ]] || { echo \"\$warnings\"; exit 1; }"
done

# The installed lumerin-cli finds the installed lumerin-linkd beside itself
# (PATH holds neither) and leaves it running.
data=$work/data
mkdir -p "$work/runtime-cli"
export XDG_DATA_HOME=$data XDG_RUNTIME_DIR=$work/runtime-cli
unset LUMERIN_SERVICE
code=$(printf 'installed' | env PATH=/nonexistent /usr/bin/lumerin-cli shorten --key k)
service_pid=$(cat "$data/lumerin/lumerin-linkd.pid")
check "the embedded default with the installed programs" \
  bash -c "[[ \$(/usr/bin/lumerin-cli restore '$code' --key k) == installed ]]"
check "lumerin-linkd --stop-local" lumerin-linkd --stop-local
service_pid=

echo "exposure: $(systemd-analyze security --offline=yes \
  /usr/lib/systemd/system/lumerin-linkd.service 2>/dev/null | sed -n 's/.*Overall exposure level for [^:]*: //p')"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq lumerin lumerin-linkd >/dev/null
for file in /usr/bin/lumerin /usr/bin/lumerin-cli /usr/bin/lumerin-linkd \
  /usr/lib/systemd/system/lumerin-linkd.service /usr/share/applications/lumerin.desktop; do
  [[ ! -e $file ]] || { echo "FAIL: $file is left after removal" >&2; exit 1; }
done
echo "ok: installed, checked and removed"
