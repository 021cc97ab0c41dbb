#!/usr/bin/env bash
# Installs what is missing, builds and starts Halvana. The real portal is not reachable from
# here, so this starts the local portal simulator with a small demo catalogue (stations that
# stream generated audio from the local stream server) and points the program at it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVANA_BUILD_TESTS=OFF -DHALVANA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target halvanaRecorder

if [ -f "$root/tools/demo.py" ]; then
  # The demo stays up as long as a recorder it serves runs (scripts/run-demo.sh).
  exec bash "$root/scripts/run-demo.sh" "$build/bin/halvanaRecorder" "$@"
fi
echo "Starting $build/bin/halvanaRecorder"
exec "$build/bin/halvanaRecorder" "$@"
