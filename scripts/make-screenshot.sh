#!/usr/bin/env bash
# Makes docs/screenshot-main.png: the main window on a private X server, playing the first start's
# station of the demo catalogue (tools/demo.py, as scripts/run-app.sh starts it) through a private
# sound server, so that the level display is lit and the titles show, with the station list
# filtered by a keyword typed into the filter panel (found on the accessibility bus).
#   scripts/make-screenshot.sh [output.png]
# Needs a built halvanaRecorder ($BUILD_DIR, default build/) and what scripts/install-deps.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot-main.png}
case "$out" in /*) ;; *) out=$PWD/$out ;; esac

if [ "${HALVANA_SCREENSHOT_INNER:-}" != 1 ]; then
  export HALVANA_SCREENSHOT_INNER=1
  exec bash "$root/tests/support/run-xvfb.sh" --atspi -- bash "$0" "$out"
fi

# From here on: inside the private X server's session.
program=${BUILD_DIR:-$root/build}/bin/halvanaRecorder
[ -x "$program" ] || { echo "build halvanaRecorder first ($program)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/halvana-shot-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  halvana_pulse_stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=pulse-private.sh
source "$root/scripts/pulse-private.sh"

export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config \
       XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

python3 -u "$root/tools/demo.py" --port 0 >"$work/port" &
pids+=($!)
for _ in $(seq 1 1200); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -n1 "$work/port")
[[ "$port" =~ ^[0-9]+$ ]] || { echo "the demo portal did not start" >&2; exit 1; }
export HALVANA_PORTAL_URL="http://127.0.0.1:$port"

# Qt joins the accessibility bus without a screen reader asking.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" &
app=$!
pids+=($app)

# The window, once its title is set; then the first start's station playing at the sound server.
window=""
for _ in $(seq 1 600); do
  window=$(xdotool search --name '^Halvana-Recorder$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not show" >&2; exit 1; }
for _ in $(seq 1 600); do
  [ -n "$(pactl list short sink-inputs 2>/dev/null)" ] && break
  sleep 0.1
done
[ -n "$(pactl list short sink-inputs 2>/dev/null)" ] || { echo "nothing plays" >&2; exit 1; }

# The keyword: a click into the filter panel's field, then typing; the list reloads with the hits.
bus() { /usr/bin/python3 "$root/tests/e2e/shell_e2e.py" "$@"; }
keyword=Hamburg
field=""
for _ in $(seq 1 300); do
  for role in text entry; do
    field=$(bus --find halvanaRecorder "$role" "Filter Stichwort" 2>/dev/null || true)
    [[ "$field" == *width* ]] && break 2
  done
  sleep 0.2
done
[[ "$field" == *width* ]] || { echo "no keyword field on the bus" >&2; exit 1; }
read -r fx fy < <(python3 -c 'import json,sys; b=json.loads(sys.argv[1]); print(b["x"]+b["width"]//2, b["y"]+b["height"]//2)' "$field")
xdotool mousemove "$fx" "$fy" click 1
xdotool type --delay 50 "$keyword"
xdotool mousemove 1500 900
# Filtered: a station of another city has left the list, one of the keyword's is there.
for _ in $(seq 1 300); do
  tree=$(bus --query halvanaRecorder 2>/dev/null || true)
  if [[ "$tree" == *'"Sinusfunk Hamburg 11"'* && "$tree" != *'"Sinusfunk Berlin 0"'* ]]; then break; fi
  sleep 0.2
done
[[ "$tree" == *'"Sinusfunk Hamburg 11"'* && "$tree" != *'"Sinusfunk Berlin 0"'* ]] || { echo "the list was not filtered" >&2; exit 1; }
# Let the level display and the stream's title settle.
sleep 4

eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$(dirname "$out")"
ffmpeg -hide_banner -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
  -frames:v 1 "$out"
echo "wrote $out (${WIDTH}x${HEIGHT})"

# The window ends on SIGTERM; the recorder it started on a byte to its socket.
kill -TERM "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
python3 - "$XDG_RUNTIME_DIR/kalvoro-Zurovo4DaemonHalvana" <<'PY' || true
import socket, sys
with socket.socket(socket.AF_UNIX) as s:
    s.connect(sys.argv[1])
    s.sendall(b"x")
PY
