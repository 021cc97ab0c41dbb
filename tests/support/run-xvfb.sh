#!/usr/bin/env bash
# Runs one test program on a private X server (1600x1000x24) inside its own D-Bus session.
#   run-xvfb.sh [--atspi] [--] <program> [args...]
# The server picks a free display itself (-displayfd), so parallel runs never race for one.
# A missing Xvfb (or pyatspi with --atspi) skips the test (exit 77), but fails it when CI=true.
set -uo pipefail

need_atspi=0
while [ $# -gt 0 ]; do
  case "$1" in
    --atspi) need_atspi=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--atspi] [--] <program> [args...]" >&2; exit 2; }

missing() {
  if [ "${CI:-}" = "true" ]; then
    echo "FAIL: $1; CI must run the X server tests" >&2
    exit 1
  fi
  echo "SKIP: $1" >&2
  exit 77
}
command -v Xvfb >/dev/null 2>&1 || missing "Xvfb is not installed (package xvfb)"
command -v xauth >/dev/null 2>&1 || missing "xauth is not installed (package xauth)"
command -v dbus-run-session >/dev/null 2>&1 || missing "dbus-run-session is not installed (package dbus)"
# pyatspi lives with Debian's own Python, whatever python3 comes first on PATH.
if [ "$need_atspi" = 1 ] && ! /usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1; then
  missing "pyatspi is not installed (package python3-pyatspi)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/halvana-xvfb-XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server loads every cookie of its authority file; the clients look theirs up by display.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -auth "$XAUTHORITY" -noreset \
  3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 30 display <"$work/displayfd" || true
if [ -z "$display" ]; then
  echo "FAIL: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"

export DISPLAY=":$display"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# Qt joins the accessibility bus without waiting for a screen reader to ask.
if [ "$need_atspi" = 1 ]; then export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; fi
# Chromium's sandbox cannot start as root (CI); tests only.
export QTWEBENGINE_DISABLE_SANDBOX=1
dbus-run-session -- "$@"
