#!/usr/bin/env bash
# Which base scripts/change-base.sh picks for "this change", on a throw-away repository: in CI and on
# main the last tree that passed CI (.ci/green-base), however old; none (every file) where that is
# missing, unknown or off HEAD's line; a developer's own base and a branch's merge base otherwise.
#   bash tests/scripts/test-change-base.sh <source dir>
set -uo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d /tmp/halvana-change-base-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export GIT_CONFIG_NOSYSTEM=1 HOME="$work" GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t \
  GIT_COMMITTER_EMAIL=t@t
unset HALVANA_FORMAT_BASE CI
git init -q -b main repo && cd repo || exit 1
mkdir -p scripts .ci
cp "$src/scripts/change-base.sh" scripts/

now=$(date +%s)
commit() { # commit <hours before now> <file> : a commit dated then, touching file
  echo "$RANDOM" >>"$2"
  git add -A
  GIT_AUTHOR_DATE="@$((now - $1 * 3600)) +0000" GIT_COMMITTER_DATE="@$((now - $1 * 3600)) +0000" \
    git commit -q -m "$2"
  git rev-parse HEAD
}
green=$(commit 30 README.md)
echo "$green" >.ci/green-base
commit 29 README.md >/dev/null
old=$(commit 6 BoundedReply.cpp)
commit 0 README.md >/dev/null
# A commit on another line, never merged.
git checkout -q -b elsewhere "$green"
away=$(commit 0 other.cpp)
git checkout -q main

fails=0
expect() { # expect <case> <wanted base or ""> [env assignments...] -- [BASE]
  local name=$1 want=$2 got
  shift 2
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  # shellcheck disable=SC2016
  got=$(env "${envs[@]}" bash -c 'source scripts/change-base.sh; change_base_find "$@"; echo "$change_base|$change_base_why"' _ "$@")
  if [ "${got%%|*}" != "$want" ]; then
    echo "FAIL $name: base '${got%%|*}' (${got#*|}), wanted '$want'"
    fails=$((fails + 1))
  else
    echo "ok   $name: ${got#*|}"
  fi
}

expect "main, a commit six hours old: since the recorded base" "$green" --
expect "CI, the same" "$green" CI=true --
git diff --name-only "$green" | grep -qx BoundedReply.cpp || { echo "FAIL the six-hour-old file is outside the change"; fails=$((fails + 1)); }
expect "an explicit base wins" "$old" CI=true -- "$old"
expect "HALVANA_FORMAT_BASE wins" "$old" CI=true HALVANA_FORMAT_BASE="$old" --

git checkout -q -b topic
topic_start=$(git rev-parse HEAD)
commit 0 topic.cpp >/dev/null
expect "a developer's branch: the merge base with main" "$topic_start" --
expect "CI on that branch: the recorded base" "$green" CI=true --
git checkout -q main

git checkout -q --detach
expect "a detached HEAD: the recorded base" "$green" --
git checkout -q main

cp .ci/green-base "$work/kept"
rm .ci/green-base
expect "no recorded base: every file" "" CI=true --
expect "no recorded base on main: every file" "" --
echo "0123456789abcdef0123456789abcdef01234567" >.ci/green-base
expect "an unknown commit: every file" "" CI=true --
echo "${green:0:7}" >.ci/green-base
expect "a short hash: every file" "" CI=true --
echo "$away" >.ci/green-base
expect "a commit off HEAD's line: every file" "" CI=true --
cp "$work/kept" .ci/green-base

git clone -q --depth 1 "file://$PWD" "$work/shallow"
# shellcheck disable=SC2016
got=$(cd "$work/shallow" && CI=true bash -c 'source scripts/change-base.sh; change_base_find; echo "$change_base"')
if [ -z "$got" ]; then
  echo "ok   a shallow clone: every file"
else
  echo "FAIL a shallow clone picked a base: $got"
  fails=$((fails + 1))
fi

[ "$fails" -eq 0 ] && echo "change base: all cases passed"
exit "$fails"
