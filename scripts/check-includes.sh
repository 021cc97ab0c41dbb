#!/usr/bin/env bash
# Checks that the C++ sources and headers that this change touches (the program's, the tests' and the
# benchmarks') compile on their own, without the precompiled headers that the whole-suite build forces
# into each of them (which hide a missing #include): scripts/check-includes.py says which files and how.
#   bash scripts/check-includes.sh BUILD_DIR [BASE]
# The change as for scripts/check-format.sh (scripts/change-base.sh: in CI, everything since the last
# tree that passed CI, .ci/green-base); with no base known, every file. JOBS: compilers side by side
# (default: number of cores).
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
# shellcheck source=scripts/change-base.sh
source scripts/change-base.sh
change_base_find "${2:-}"
if [ -n "$change_base" ]; then
  echo "include check: the change since $(git rev-parse --short "$change_base"), $change_base_why"
  exec python3 scripts/check-includes.py "$build" -j "${JOBS:-$(nproc)}" --base "$(git rev-parse "$change_base")"
fi
echo "include check: every file; $change_base_why"
exec python3 scripts/check-includes.py "$build" -j "${JOBS:-$(nproc)}"
