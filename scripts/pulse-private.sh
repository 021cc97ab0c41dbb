#!/usr/bin/env bash
# Source this file: starts a private PulseAudio daemon for the tests (own runtime folder
# and socket, a float32le 44100 Hz stereo null sink) and exports PULSE_SERVER.
# HALVANA_PULSE_FORMAT picks another sample format for the sink (s16le, as many desktops run).
# HALVANA_PULSE_LOG_LEVEL (default notice; debug logs every underrun, for benches) sets the daemon's log level.
# HALVANA_PULSE_AVOID_RESAMPLING=yes lets the sink follow a new stream's format, as a desktop's server
# may (the benches, so every player gets its best case); the tests keep the sink's format fixed.
# HALVANA_PULSE_NOREWINDS=yes makes the sink one that never takes back what it mixed ahead (as PipeWire's
# pulse server): for the benches that judge clicks where a sink cannot rewind.
# HALVANA_PULSE_FLAT_VOLUMES=yes runs the daemon with flat volumes (as some distributions set), and
# HALVANA_PULSE_STREAM_RESTORE=yes loads module-stream-restore (a mixer's choice for a program comes back
# at its next stream), as a desktop's server has them: for the tests of the stream's volume.
# Stop it with: halvana_pulse_stop. With HALVANA_PULSE_FIXED_DIR set, that folder is used instead
# of a new temporary one (the CTest fixture, scripts/pulse-fixture.sh).
# The user's own sound server is never used.

halvana_pulse_start() {
  if [ -n "${HALVANA_PULSE_FIXED_DIR:-}" ]; then
    # A folder of its own per build (the tests' fixture): a daemon left there by an aborted run goes first.
    HALVANA_PULSE_DIR=$HALVANA_PULSE_FIXED_DIR
    [ -f "$HALVANA_PULSE_DIR/pid" ] && kill "$(cat "$HALVANA_PULSE_DIR/pid")" 2>/dev/null
    rm -rf "$HALVANA_PULSE_DIR"
    mkdir -p -m 700 "$HALVANA_PULSE_DIR"
  else
    HALVANA_PULSE_DIR=$(mktemp -d /tmp/halvana-pulse-XXXXXX)
  fi
  export HALVANA_PULSE_DIR
  mkdir -p "$HALVANA_PULSE_DIR/runtime" "$HALVANA_PULSE_DIR/state" "$HALVANA_PULSE_DIR/home/.config/pulse"
  chmod 700 "$HALVANA_PULSE_DIR/runtime"
  local sock="$HALVANA_PULSE_DIR/runtime/native"
  local fmt=${HALVANA_PULSE_FORMAT:-float32le}
  local avoid=${HALVANA_PULSE_AVOID_RESAMPLING:-no}
  local flat=${HALVANA_PULSE_FLAT_VOLUMES:-no}
  local restore=${HALVANA_PULSE_STREAM_RESTORE:-no}
  local norewinds=${HALVANA_PULSE_NOREWINDS:-no}
  local v
  for v in "HALVANA_PULSE_AVOID_RESAMPLING=$avoid" "HALVANA_PULSE_FLAT_VOLUMES=$flat" \
           "HALVANA_PULSE_STREAM_RESTORE=$restore" "HALVANA_PULSE_NOREWINDS=$norewinds"; do
    case "${v#*=}" in
      yes|no) ;;
      *) echo "${v%%=*}: yes or no" >&2; return 1 ;;
    esac
  done
  case "$fmt" in
    float32le|s16le|s32le) ;;
    *) echo "HALVANA_PULSE_FORMAT: float32le, s16le or s32le" >&2; return 1 ;;
  esac
  local sinkargs=
  [ "$norewinds" = yes ] && sinkargs=" norewinds=1"
  cat > "$HALVANA_PULSE_DIR/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$sock
load-module module-null-sink sink_name=halvana_test format=$fmt rate=44100 channels=2$sinkargs
set-default-sink halvana_test
PA
  # The device stays the one the stream asks for (PULSE_SINK); the volume and mute come back.
  if [ "$restore" = yes ]; then
    echo "load-module module-stream-restore restore_device=false" >> "$HALVANA_PULSE_DIR/default.pa"
  fi
  # The daemon reads daemon.conf only from its config folder. The sink keeps the format it was made
  # with: with avoid-resampling the server would switch an idle sink to the format and rate of any
  # new stream (a recording of its monitor in s16, say), and the tests' float32 sink would turn s16.
  cat > "$HALVANA_PULSE_DIR/home/.config/pulse/daemon.conf" <<CONF
daemonize = no
exit-idle-time = -1
flat-volumes = $flat
default-sample-format = $fmt
default-sample-rate = 44100
alternate-sample-rate = 44100
default-sample-channels = 2
avoid-resampling = $avoid
CONF
  (
    # No session bus and no X display: with DISPLAY set and no bus to join, the daemon would have
    # D-Bus start a session bus of its own (dbus-launch), which outlives it.
    unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS DISPLAY XAUTHORITY WAYLAND_DISPLAY
    export HOME="$HALVANA_PULSE_DIR/home" XDG_CONFIG_HOME="$HALVANA_PULSE_DIR/home/.config" XDG_RUNTIME_DIR="$HALVANA_PULSE_DIR/runtime" \
           PULSE_RUNTIME_PATH="$HALVANA_PULSE_DIR/runtime" PULSE_STATE_PATH="$HALVANA_PULSE_DIR/state"
    exec pulseaudio -n --daemonize=no --system=false --use-pid-file=no --disallow-exit \
      --exit-idle-time=-1 -F "$HALVANA_PULSE_DIR/default.pa" -p /usr/lib/pulse-*/modules \
      --log-target=file:"$HALVANA_PULSE_DIR/pulse.log" --log-level="${HALVANA_PULSE_LOG_LEVEL:-notice}" \
      --disable-shm=true --realtime=false --high-priority=false \
      >/dev/null 2>&1
  ) &
  HALVANA_PULSE_PID=$!
  export HALVANA_PULSE_PID
  echo "$HALVANA_PULSE_PID" > "$HALVANA_PULSE_DIR/pid"
  export PULSE_SERVER="unix:$sock"
  local i
  for i in $(seq 1 100); do
    if PULSE_SERVER="unix:$sock" pactl info >/dev/null 2>&1; then
      echo "private PulseAudio daemon running (pid $HALVANA_PULSE_PID, $PULSE_SERVER)"
      return 0
    fi
    sleep 0.1
  done
  echo "warning: the private PulseAudio daemon did not start; sound tests will skip" >&2
  [ -f "$HALVANA_PULSE_DIR/pulse.log" ] && tail -5 "$HALVANA_PULSE_DIR/pulse.log" >&2
  kill "$HALVANA_PULSE_PID" 2>/dev/null || true
  unset PULSE_SERVER HALVANA_PULSE_PID
  return 1
}

halvana_pulse_stop() {
  if [ -n "${HALVANA_PULSE_PID:-}" ]; then
    kill "$HALVANA_PULSE_PID" 2>/dev/null || true
    wait "$HALVANA_PULSE_PID" 2>/dev/null || true
  fi
  [ -n "${HALVANA_PULSE_DIR:-}" ] && rm -rf "$HALVANA_PULSE_DIR"
  unset PULSE_SERVER HALVANA_PULSE_PID HALVANA_PULSE_DIR
}

halvana_pulse_start
