#!/usr/bin/env bash
# Which processes scripts/leftover-processes.py names at the end of a run: those that carry the run's
# mark or run a program of its build folders, and still live once the grace is over; not the run
# itself (the checker's ancestors), not one that ends within the grace, not another run's or the
# machine's own.
#   bash tests/scripts/test-leftover-processes.sh <source dir>
set -uo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d /tmp/halvana-leftover-XXXXXX)
pids=()
cleanup() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mark="test-$$-$RANDOM"
mkdir -p "$work/build/bin"
cp "$(command -v sleep)" "$work/build/bin/halvana-sleeper"

# A daemon of the run that left its process group (as pulseaudio's D-Bus session did).
HALVANA_RUN_MARK=$mark setsid sleep 300 </dev/null >/dev/null 2>&1 &
daemon=$!
# A program of the run's build folder with an environment of its own.
env -i "$work/build/bin/halvana-sleeper" 301 &
built=$!
# One of the run's that is still ending: gone within the grace.
HALVANA_RUN_MARK=$mark sleep 2 &
ending=$!
# Another run's, and one of the machine's own.
HALVANA_RUN_MARK=other-$mark sleep 302 &
other=$!
sleep 303 &
own=$!
pids=("$daemon" "$built" "$ending" "$other" "$own")

fails=0
check() { # check <what> <condition>
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fails=$((fails + 1)); fi
}
# The run: a shell with the mark that calls the check, as .ci/run does at its end.
out=$(HALVANA_RUN_MARK=$mark bash -c 'python3 "$0" "$1" --grace 4 "$2/build"; echo "status $?"' \
  "$src/scripts/leftover-processes.py" "$mark" "$work")
echo "$out"
named() { echo "$out" | grep -Eq "^  $1 "; }
check "the detached daemon is named" "named $daemon"
check "the build folder's program is named" "named $built"
check "the one that ended within the grace is not" "! named $ending"
check "another run's is not" "! named $other"
check "the machine's own is not" "! named $own"
check "the run itself is not" "[ \"\$(echo \"\$out\" | grep -c '^  ')\" = 2 ]"
check "the check fails" "echo \"\$out\" | grep -qx 'status 1'"

kill "$daemon" "$built" 2>/dev/null
wait "$built" 2>/dev/null
# setsid left the daemon to init, which reaps it.
for _ in $(seq 1 100); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.05; done
out=$(HALVANA_RUN_MARK=$mark python3 "$src/scripts/leftover-processes.py" "$mark" --grace 1 "$work/build"; echo "status $?")
echo "$out"
check "nothing left: the check passes" "echo \"\$out\" | grep -qx 'status 0'"

if [ "$fails" -eq 0 ]; then echo "leftover processes: all cases passed"; fi
exit "$fails"
