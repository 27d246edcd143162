#!/usr/bin/env bash
# Formats every C++ file of the tree (*.cpp, *.h) with clang-format and the
# repository's .clang-format, in place; build trees (build*/) and files git
# ignores are left alone. With --check it changes nothing: it lists every
# file clang-format would change and exits 1 when there is one.
#   bash tools/format.sh            format in place
#   bash tools/format.sh --check    list what is not formatted; exit 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case ${1:-} in
  --check) check=true ;;
  "") ;;
  *) echo "usage: bash tools/format.sh [--check]" >&2; exit 2 ;;
esac

command -v clang-format >/dev/null || bash tools/setup.sh --install format

# Tracked and new files alike, without what .gitignore names (the build
# trees) and without files deleted but not yet committed.
files=()
while IFS= read -r file; do
  [[ -f $file ]] && files+=("$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
  grep -v '^build' | sort -u)

if ! $check; then
  ((${#files[@]} == 0)) || clang-format -i "${files[@]}"
  exit 0
fi

unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
  echo "format: clang-format would change these files (run bash tools/format.sh):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format: all ${#files[@]} C++ files are formatted"
