#!/usr/bin/env bash
# Checks that every C++ file is formatted (tools/format.sh --check), then
# installs, builds and runs the whole test suite: first the normal build, then
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the tests of the web and link-storage layers and the service's unit tests
# (the code that runs on several threads) under ThreadSanitizer. As root it then installs the
# Debian packages for real, checks and removes them (tools/test_install.sh).
# The tests of the PostgreSQL store run against a private PostgreSQL 15 that
# ctest starts for each build tree (fixture "postgres", tools/serve_postgres.sh)
# and stops after them; the trap stops it also when ctest itself is cut short.
#   bash tools/test.sh            all three builds
#   bash tools/test.sh default    the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
((${#presets[@]})) || presets=(default asan tsan)
stop_test_postgres() {
  for folder in build*/test-postgres; do
    if [[ -e $folder || -L $folder ]]; then bash tools/serve_postgres.sh stop "$folder"; fi
  done
  return 0
}
trap stop_test_postgres EXIT

echo "== format"
bash tools/format.sh --check
for preset in "${presets[@]}"; do
  echo "== $preset: build"
  bash tools/setup.sh "$preset"
  echo "== $preset: test"
  ctest --preset "$preset" -j2
done
if [[ $(id -u) -eq 0 && " ${presets[*]} " == *" default "* ]]; then
  echo "== packages: install, check, remove"
  bash tools/test_install.sh build
fi
