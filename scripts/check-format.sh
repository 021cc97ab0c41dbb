#!/usr/bin/env bash
# Checks that the C++ files a change touches follow .clang-format; prints each file that does not.
#   bash scripts/check-format.sh [BASE]
# The change is everything between BASE and the working tree (uncommitted edits included); without
# BASE, scripts/change-base.sh finds it (in CI and on main: since the last tree that passed CI, which
# .ci/green-base records). Where no base is known, every file is checked.
# Fix a file with: clang-format -i <file>
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/change-base.sh
source scripts/change-base.sh
change_base_find "${1:-}"
base=$change_base

if [ -n "$base" ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h' | sort -u)
  what="changed since $(git rev-parse --short "$base"), $change_base_why"
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
  what="all: $change_base_why"
fi

bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done

echo "format check: ${#files[@]} C++ files, ${what}"
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted (clang-format -i <file>):\n'
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
