#!/usr/bin/env bash
# Builds the Debian packages from a build tree, unpacks them into a fresh root
# and checks what they hold: the file lists, the dependencies found from the
# binaries, the programs, the desktop files, the man pages, and lintian.
#   bash packaging/packages_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
app_deb=$(echo "$work"/out/lumerin_*.deb)
linkd_deb=$(echo "$work"/out/lumerin-linkd_*.deb)

# The files of a package (directories left out), one path a line, sorted.
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' | sort; }

# The documents are README.md and whatever docs/ holds.
documents=$(cd "$source_dir/docs" && find . -type f | sed 's|^\.|/usr/share/doc/lumerin|')
expected_app=$(sort <<LIST
$documents
/usr/bin/lumerin
/usr/bin/lumerin-cli
/usr/share/applications/lumerin.desktop
/usr/share/bash-completion/completions/lumerin-cli
/usr/share/doc/lumerin/README.md
/usr/share/doc/lumerin/changelog.gz
/usr/share/doc/lumerin/copyright
/usr/share/icons/hicolor/128x128/apps/lumerin.png
/usr/share/icons/hicolor/16x16/apps/lumerin.png
/usr/share/icons/hicolor/24x24/apps/lumerin.png
/usr/share/icons/hicolor/256x256/apps/lumerin.png
/usr/share/icons/hicolor/32x32/apps/lumerin.png
/usr/share/icons/hicolor/48x48/apps/lumerin.png
/usr/share/icons/hicolor/64x64/apps/lumerin.png
/usr/share/icons/hicolor/scalable/apps/lumerin.svg
/usr/share/man/man1/lumerin-cli.1.gz
/usr/share/man/man1/lumerin.1.gz
/usr/share/metainfo/org.lumerin.Lumerin.metainfo.xml
LIST
)
expected_linkd=$(sort <<'LIST'
/usr/bin/lumerin-linkd
/usr/lib/systemd/system/lumerin-linkd.service
/usr/lib/systemd/user/lumerin-linkd.service
/usr/share/doc/lumerin-linkd/changelog.gz
/usr/share/doc/lumerin-linkd/copyright
/usr/share/man/man8/lumerin-linkd.8.gz
LIST
)
[[ $(files_of "$app_deb") == "$expected_app" ]] ||
  fail "lumerin holds other files:"$'\n'"$(diff <(echo "$expected_app") <(files_of "$app_deb"))"
[[ $(files_of "$linkd_deb") == "$expected_linkd" ]] ||
  fail "lumerin-linkd holds other files:"$'\n'"$(diff <(echo "$expected_linkd") <(files_of "$linkd_deb"))"

# Dependencies come from the binaries (shlibdeps), so the libraries show up.
app_depends=$(dpkg-deb -f "$app_deb" Depends)
for library in libcurl4 libqt6widgets6 libstdc++6; do
  [[ $app_depends == *"$library"* ]] || fail "lumerin does not depend on $library: $app_depends"
done
linkd_depends=$(dpkg-deb -f "$linkd_deb" Depends)
for library in libmicrohttpd12 libsqlite3-0; do
  [[ $linkd_depends == *"$library"* ]] || fail "lumerin-linkd does not depend on $library"
done
[[ -z $(dpkg-deb -f "$linkd_deb" Depends | grep -o 'libqt6[a-z]*') ]] ||
  fail "lumerin-linkd depends on Qt"

# A fresh root holding both packages.
root=$work/root
dpkg-deb -x "$app_deb" "$root"
dpkg-deb -x "$linkd_deb" "$root"
version=$(dpkg-deb -f "$app_deb" Version)
for program in lumerin lumerin-cli lumerin-linkd; do
  output=$("$root/usr/bin/$program" --version 2>&1) || fail "$program --version failed"
  [[ $output == "$program $version" ]] || fail "$program --version says '$output'"
done
for unit in system user; do
  exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root/usr/lib/systemd/$unit/lumerin-linkd.service")
  [[ $exec_start == /usr/bin/lumerin-linkd ]] || fail "the $unit unit starts '$exec_start'"
done
desktop-file-validate "$root/usr/share/applications/lumerin.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.lumerin.Lumerin.metainfo.xml" \
  >"$work/appstream.log" || { cat "$work/appstream.log" >&2; fail "AppStream metadata"; }
for page in "$root"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
bash -n "$root/usr/share/bash-completion/completions/lumerin-cli" || fail "bash completion"

# lintian: warnings are advice, errors fail.
lintian --tag-display-limit 0 "$app_deb" "$linkd_deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E:' "$work/lintian.log"; then
  cat "$work/lintian.log" >&2
  fail "lintian found errors"
fi

((failures == 0)) || exit 1
echo "packages: $(basename "$app_deb") $(basename "$linkd_deb") as expected"
