#!/usr/bin/env bash
# Runs the program against the demo catalogue: run-demo.sh <program> [arguments...]
# Starts the portal simulator and stream server (tools/demo.py), points the program at them and
# runs it. A recorder the window started goes on when the window closes and records from the
# demo's stream server, so the demo stays up until every recorder that uses it has ended.
# Ctrl+C (or SIGTERM, SIGHUP) ends those recorders first (their files are completed), then the demo.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments...]" >&2
  exit 2
fi
program=$1
shift

demo_pid=
portal_url=
interrupted=0
trap 'interrupted=1' INT TERM HUP

# The demo leads a process group of its own (setsid below), so the signal reaches everything it runs
# at that moment as well: the audio generator while it starts, the servers. demo.py then reaps them
# and removes its folder; whatever is left of the group after that is killed.
stop_demo() {
  [ -n "$demo_pid" ] || return 0
  kill -TERM -- "-$demo_pid" 2>/dev/null || kill -TERM "$demo_pid" 2>/dev/null
  wait "$demo_pid" 2>/dev/null
  for _ in $(seq 1 100); do
    kill -0 -- "-$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$demo_pid" 2>/dev/null
  demo_pid=
}
trap stop_demo EXIT

# The recorders of this user that use this demo: started with the argument "daemon" and with
# this demo's portal in their environment (the window hands its environment on).
demo_recorders() {
  local dir arg entry daemon
  local -a args env
  for dir in /proc/[0-9]*; do
    [ -O "$dir" ] || continue
    mapfile -d '' -t args 2>/dev/null <"$dir/cmdline" || continue
    daemon=0
    for arg in "${args[@]:1}"; do
      [ "$arg" = daemon ] && daemon=1
    done
    [ "$daemon" = 1 ] || continue
    mapfile -d '' -t env 2>/dev/null <"$dir/environ" || continue
    for entry in "${env[@]}"; do
      if [ "$entry" = "HALVANA_PORTAL_URL=$portal_url" ]; then
        echo "${dir#/proc/}"
        break
      fi
    done
  done
}

# A pause that a signal cuts short (its trap runs at once).
pause() {
  sleep "$1" &
  wait $! 2>/dev/null
}

# The podcast episodes' addresses carry the demo portal's port, and the program keys them by their
# address: the demo asks for the same ports at every start on one data folder (the program's,
# GenericDataLocation), so what was downloaded and heard stays so. Below the ports the system hands
# out for outgoing connections; a port that is taken is replaced by a free one.
data_folder=${XDG_DATA_HOME:-$HOME/.local/share}/kalvoro-Player
sum=$(printf '%s' "$data_folder" | cksum)
demo_port=$((20000 + ${sum%% *} % 6000 * 2))

# In a session of its own, so that Ctrl+C in this terminal does not end the demo before the
# recorders that use it. This script runs without job control, so setsid does not fork: the pid is
# the demo's, and its process group's id.
portfile=$(mktemp)
setsid python3 -u "$root/tools/demo.py" --port "$demo_port" --stream-port $((demo_port + 1)) --or-any-port \
  >"$portfile" &
demo_pid=$!
# The demo first generates its audio, which takes a while on a slow machine.
for _ in $(seq 1 1200); do
  [ -s "$portfile" ] && break
  kill -0 "$demo_pid" 2>/dev/null || break
  [ "$interrupted" = 1 ] && break
  pause 0.1
done
port=$(head -n1 "$portfile")
rm -f "$portfile"
if ! [[ "$port" =~ ^[0-9]+$ ]]; then
  [ "$interrupted" = 1 ] && exit 130
  echo "The demo portal did not start (tools/demo.py); see its messages above." >&2
  exit 1
fi
portal_url="http://127.0.0.1:$port"
export HALVANA_PORTAL_URL=$portal_url
echo "Started the portal simulator with the demo catalogue at $HALVANA_PORTAL_URL"

rc=0
if [ "$interrupted" = 0 ]; then
  echo "Starting $program"
  "$program" "$@"
  rc=$?
fi

mapfile -t recorders < <(demo_recorders)
if [ "${#recorders[@]}" -gt 0 ] && [ "$interrupted" = 0 ]; then
  echo
  echo "The window is closed. The recorder (pid ${recorders[*]}) goes on without it and records from the demo,"
  echo "so the demo's portal simulator and stream server (tools/demo.py, pid $demo_pid) keep running until"
  echo "the recorder ends; then they end too."
  echo "To end the recorder and the demo now: kill ${recorders[*]}   (or Ctrl+C here; running recordings are"
  echo "finished first, their files complete)."
  while [ "$interrupted" = 0 ] && [ -n "$(demo_recorders)" ]; do
    pause 1
  done
  [ "$interrupted" = 0 ] && echo "The recorder has ended; ending the demo's portal and stream server."
fi

if [ "$interrupted" = 1 ]; then
  mapfile -t recorders < <(demo_recorders)
  if [ "${#recorders[@]}" -gt 0 ]; then
    echo "Ending the recorder (pid ${recorders[*]}) that uses the demo, then the demo."
    kill -TERM "${recorders[@]}" 2>/dev/null
    # A recorder completes its files and hands its rows to the database before it goes.
    for _ in $(seq 1 600); do
      [ -n "$(demo_recorders)" ] || break
      sleep 0.1
    done
    mapfile -t recorders < <(demo_recorders)
    if [ "${#recorders[@]}" -gt 0 ]; then
      echo "The recorder (pid ${recorders[*]}) is still finishing; ending the demo all the same." >&2
    fi
  fi
  [ "$rc" = 0 ] && rc=130
fi
stop_demo
exit "$rc"
