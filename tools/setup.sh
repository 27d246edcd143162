#!/usr/bin/env bash
# Installs what is missing from Debian 12's packages, then configures and
# builds one CMake preset (default: "default"; also "asan", "tsan", "bench",
# "fuzz", "run" and "package"), all of its targets or the TARGETs named.
# Each preset gets one package set: "run" the packages to build and run the
# three programs; "package" those and the Debian packaging tools; every other
# preset also the test tools. --install installs a package set and builds
# nothing ("format" is clang-format and git alone).
#   bash tools/setup.sh [PRESET [TARGET...]]
#   bash tools/setup.sh --install run|package|format|test
set -euo pipefail
cd "$(dirname "$0")/.."

build_and_run=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libsqlite3-dev libmicrohttpd-dev libgnutls28-dev libpq-dev libssl-dev
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev fonts-wqy-microhei python3 esbuild
)
packaging=(dpkg-dev file lintian)
test_tools=(
  git libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth openbox x11-utils xdotool clang clang-format libclang-rt-14-dev wrk curl procps
  python3-cryptography nodejs chromium chromium-driver python3-selenium postgresql-15 haproxy
  openssl
  desktop-file-utils appstream librsvg2-bin man-db systemd
)

# Installs every package of the arguments that is not installed yet.
install_missing() {
  local package missing=() as_root=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}"
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# The packages of package set $1.
package_set() {
  case $1 in
    run) echo "${build_and_run[@]}" ;;
    package) echo "${build_and_run[@]}" "${packaging[@]}" ;;
    format) echo git clang-format ;;
    test) echo "${build_and_run[@]}" "${packaging[@]}" "${test_tools[@]}" ;;
    *) echo "setup: no package set $1 (run, package, format, test)" >&2; return 2 ;;
  esac
}

if [[ ${1:-} == --install ]]; then
  set_packages=$(package_set "${2:-}")
  read -ra packages <<<"$set_packages"
  install_missing "${packages[@]}"
  exit 0
fi

preset=${1:-default}
targets=("${@:2}")
case $preset in
  run | package) set_name=$preset ;;
  *) set_name="test" ;;
esac
set_packages=$(package_set "$set_name")
read -ra packages <<<"$set_packages"
install_missing "${packages[@]}"

werror=OFF
[[ -n ${CI:-} ]] && werror=ON
cmake --preset "$preset" -DLUMERIN_WERROR="$werror" >/dev/null
if ((${#targets[@]})); then
  cmake --build --preset "$preset" --target "${targets[@]}"
else
  cmake --build --preset "$preset"
fi
