#!/usr/bin/env bash
# Installs what is missing, builds and starts Halvana. The real portal is not reachable from
# here, so this starts the local portal simulator with a small demo catalogue (stations that
# stream generated audio from the local stream server) and points the program at it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVANA_BUILD_TESTS=OFF -DHALVANA_BUILD_BENCH=OFF >/dev/null
# Everything the program loads: the executable and the start splash's web module, which the window
# loads when a splash is due (built when Qt WebEngine is there; without it the splash is skipped).
cmake --build "$build" -j "$(nproc)"

if [ -f "$root/tools/demo.py" ]; then
  # The demo stays up as long as a recorder it serves runs (scripts/run-demo.sh).
  exec bash "$root/scripts/run-demo.sh" "$build/bin/halvanaRecorder" "$@"
fi
echo "Starting $build/bin/halvanaRecorder"
exec "$build/bin/halvanaRecorder" "$@"
