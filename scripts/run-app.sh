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

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -f "$root/tools/demo.py" ]; then
  portfile=$(mktemp)
  python3 -u "$root/tools/demo.py" --port 0 >"$portfile" &
  pids+=($!)
  # The demo first generates its audio, which takes a while on a slow machine.
  for _ in $(seq 1 1200); do
    [ -s "$portfile" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  port=$(head -n1 "$portfile")
  rm -f "$portfile"
  if ! [[ "$port" =~ ^[0-9]+$ ]]; then
    echo "The demo portal did not start (tools/demo.py); see its messages above." >&2
    exit 1
  fi
  export HALVANA_PORTAL_URL="http://127.0.0.1:$port"
  echo "Started the portal simulator with the demo catalogue at $HALVANA_PORTAL_URL"
fi
echo "Starting $build/bin/halvanaRecorder"
"$build/bin/halvanaRecorder" "$@"
