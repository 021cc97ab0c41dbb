#!/usr/bin/env bash
# Runs CI's two passes (the suite, then the suite under AddressSanitizer and UBSan with leak detection)
# several times in a row while every core is kept busy by other work, and prints which test failed in
# which run. A test that fails even once here is flaky: fix its cause, never its timeout.
#
#   bash scripts/repeat-under-load.sh [runs]        (default 5)
#
# Environment: LOAD (busy processes beside the tests, default: number of cores), PASSES ("normal asan",
# or one of them), LOG_DIR (default build-repeat-logs), JOBS as for run-tests.sh.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-5}
load=${LOAD:-$(nproc)}
passes=${PASSES:-normal asan}
logs=${LOG_DIR:-$root/build-repeat-logs}
mkdir -p "$logs"
export CI="${CI:-true}"
# shellcheck source=scripts/sanitizer-exclude.sh
source "$root/scripts/sanitizer-exclude.sh"

# The load: one busy loop per core, ended with this script.
busy=()
for _ in $(seq "$load"); do
  (while :; do :; done) &
  busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT

failures=0
summary=""
for run in $(seq "$runs"); do
  for pass in $passes; do
    log="$logs/$pass-$run.log"
    start=$(date +%s)
    case "$pass" in
      normal) bash scripts/run-tests.sh >"$log" 2>&1 ;;
      asan)
        BUILD_DIR="$root/build-asan" HALVANA_SANITIZE=1 HALVANA_LEAK_CHECK=1 HALVANA_INCLUDE_CHECK=0 \
          CTEST_ARGS="-E $sanitizer_exclude" bash scripts/run-tests.sh >"$log" 2>&1
        ;;
      *) echo "unknown pass $pass" >&2; exit 2 ;;
    esac
    rc=$?
    secs=$(( $(date +%s) - start ))
    result=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    line="run $run, $pass: exit $rc in ${secs}s; ${result:-no ctest summary (see $log)}"
    if [ "$rc" -ne 0 ]; then
      failures=$((failures + 1))
      failed=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed 's/^\s*/    /')
      line="$line
$failed"
    fi
    echo "$line"
    summary="$summary$line
"
  done
done

echo "=== $runs runs of: $passes; load: $load busy processes; logs in $logs ==="
printf '%s' "$summary"
[ "$failures" -eq 0 ]
