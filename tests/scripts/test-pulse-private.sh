#!/usr/bin/env bash
# The private sound server (scripts/pulse-private.sh), started from a desktop session (DISPLAY set, no
# session bus), runs without the display, so it cannot have D-Bus start a session bus of its own;
# and once stopped it leaves no process behind.
#   bash tests/scripts/test-pulse-private.sh <source dir>
set -uo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
command -v pulseaudio >/dev/null || { echo "SKIP: pulseaudio is not installed"; exit 77; }
export HALVANA_RUN_MARK="pulse-test-$$-$RANDOM"
export DISPLAY=:97 XAUTHORITY=/nonexistent/Xauthority
unset DBUS_SESSION_BUS_ADDRESS HALVANA_PULSE_FIXED_DIR
fails=0
check() { # check <what> <condition>
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fails=$((fails + 1)); fi
}

# shellcheck source=/dev/null
source "$src/scripts/pulse-private.sh" || { echo "FAIL the private sound server did not start"; exit 1; }
environ=$(tr '\0' '\n' <"/proc/$HALVANA_PULSE_PID/environ")
check "the daemon runs" "pactl info >/dev/null 2>&1"
check "the daemon has no display" "! echo \"\$environ\" | grep -q '^DISPLAY='"
check "the daemon has no X authority" "! echo \"\$environ\" | grep -q '^XAUTHORITY='"
halvana_pulse_stop
check "nothing of it is left once stopped" "python3 \"\$src/scripts/leftover-processes.py\" \"\$HALVANA_RUN_MARK\" --grace 5"

if [ "$fails" -eq 0 ]; then echo "private sound server: all cases passed"; fi
exit "$fails"
