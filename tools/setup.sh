#!/usr/bin/env bash
# Installs what is missing from Debian 12's packages, then configures and
# builds one CMake preset (default: "default"; also "asan", "tsan", "bench",
# "run" and "package"). The "run" preset needs only the packages to build and
# run the three programs; every other preset also gets the test tools.
#   bash tools/setup.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-default}

build_and_run=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libsqlite3-dev libmicrohttpd-dev libpq-dev
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev fonts-wqy-microhei python3
)
test_tools=(
  git libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  xvfb xauth openbox x11-utils xdotool clang clang-format libclang-rt-14-dev wrk curl procps
  nodejs chromium chromium-driver python3-selenium postgresql-15 haproxy
  dpkg-dev lintian desktop-file-utils appstream librsvg2-bin man-db systemd
)

packages=("${build_and_run[@]}")
[[ $preset == run ]] || packages+=("${test_tools[@]}")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

werror=OFF
[[ -n ${CI:-} ]] && werror=ON
cmake --preset "$preset" -DLUMERIN_WERROR="$werror" >/dev/null
cmake --build --preset "$preset"
