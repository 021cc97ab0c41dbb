#!/usr/bin/env bash
# The private sound server as a CTest fixture (tests/CMakeLists.txt): every test run starts
# one daemon in a folder of the build's own and stops it at the end, so that `ctest -R <test>`
# brings its daemon along.
#   pulse-fixture.sh start|stop <folder>
# A daemon that does not start is reported, not fatal: sound tests then say why they cannot run.
set -u
action=$1
dir=$2
case "$action" in
  start)
    export HALVANA_PULSE_FIXED_DIR="$dir"
    # shellcheck source=pulse-private.sh
    source "$(dirname "$0")/pulse-private.sh" || true
    exit 0
    ;;
  stop)
    if [ -f "$dir/pid" ]; then
      pid=$(cat "$dir/pid")
      kill "$pid" 2>/dev/null
      for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    case "$dir" in
      /tmp/halvana-pulse-*) rm -rf "$dir" ;;
    esac
    exit 0
    ;;
esac
echo "usage: pulse-fixture.sh start|stop <folder>" >&2
exit 2
