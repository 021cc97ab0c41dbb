#!/usr/bin/env bash
# Runs one end-to-end script with the private sound server around it.
#   run-e2e.sh <script.py> <halvanaRecorder> [args...]
set -uo pipefail
src=${HALVANA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
# shellcheck source=/dev/null
source "$src/scripts/pulse-private.sh"
trap 'halvana_pulse_stop >/dev/null 2>&1' EXIT
/usr/bin/python3 "$@"
