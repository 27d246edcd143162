#!/usr/bin/env bash
# Builds the Debian packages lumerin and lumerin-linkd from a release build of
# the three programs (no tests), then checks them with lintian.
#   bash tools/package.sh        packages in build-package/packages/
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh package
rm -rf build-package/packages
cpack -G DEB --config build-package/CPackConfig.cmake -B build-package/packages
rm -rf build-package/packages/_CPack_Packages
findings=$(lintian --tag-display-limit 0 build-package/packages/*.deb 2>&1 || true)
[[ -z $findings ]] || echo "$findings"
if grep -q '^E:' <<<"$findings"; then
  echo "package: lintian found errors" >&2
  exit 1
fi
for deb in build-package/packages/*.deb; do
  echo "$deb: installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
done
