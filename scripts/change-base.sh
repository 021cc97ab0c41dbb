#!/usr/bin/env bash
# Sourced by scripts/check-format.sh and scripts/check-includes.sh: sets $change_base to the commit that
# "this change" starts from, or leaves it empty when none is known (then every file is checked).
#   change_base_find [BASE]
# In order:
# - BASE, else HALVANA_FORMAT_BASE (a developer's own choice);
# - on a branch other than main, outside CI: the merge base with main (origin's, else the local one);
# - the last tree that passed CI, as recorded in .ci/green-base (one full commit hash), when the clone
#   knows that commit and it is an ancestor of HEAD. CI (CI set, as .ci/run does) always takes this one,
#   however long ago the submission began; a missing file, an unknown commit (a shallow clone, say) or
#   one off HEAD's line gives no base.
# The change is everything between the base and the working tree (uncommitted edits included).
# change_base_why says where the base came from.

# The commit .ci/green-base names, when it is one of HEAD's ancestors; empty otherwise.
change_base_green() {
  local file recorded
  file="$(git rev-parse --show-toplevel 2>/dev/null)/.ci/green-base"
  [ -f "$file" ] || return 0
  recorded=$(tr -d ' \t\r\n' <"$file")
  if ! [[ "$recorded" =~ ^([0-9a-f]{40}|[0-9a-f]{64})$ ]]; then
    return 0
  fi
  git cat-file -e "$recorded^{commit}" 2>/dev/null || return 0
  git merge-base --is-ancestor "$recorded" HEAD 2>/dev/null || return 0
  echo "$recorded"
}

# shellcheck disable=SC2034  # change_base_why is read by the scripts that source this one
change_base_find() {
  change_base=${1:-${HALVANA_FORMAT_BASE:-}}
  change_base_why="given"
  [ -n "$change_base" ] && return 0
  if [ -z "${CI:-}" ]; then
    local branch main
    branch=$(git rev-parse --abbrev-ref HEAD 2>/dev/null || true)
    if [ "$branch" != "main" ] && [ "$branch" != "HEAD" ]; then
      for main in origin/main main; do
        if git rev-parse -q --verify "$main" >/dev/null; then
          change_base=$(git merge-base HEAD "$main" || true)
          change_base_why="merge base with $main"
          [ -n "$change_base" ] && return 0
          break
        fi
      done
    fi
  fi
  change_base=$(change_base_green)
  change_base_why="the last tree that passed CI (.ci/green-base)"
  if [ -z "$change_base" ]; then
    change_base_why="no base known (.ci/green-base missing, unknown here or not an ancestor of HEAD)"
  fi
}
