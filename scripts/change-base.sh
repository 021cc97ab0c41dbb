#!/usr/bin/env bash
# Sourced by scripts/check-format.sh and scripts/check-includes.py's caller: sets $change_base to the commit
# that "this change" starts from, or leaves it empty when the clone has no such history.
#   change_base_find [BASE]
# BASE, else HALVANA_FORMAT_BASE; else, on a branch other than main, the merge base with main (origin's,
# else the local one); else, on main (as in CI's fresh clone), the newest commit of main's own line that is
# more than four hours older than HEAD: a submission is one session's work, and a session is shorter, so
# every commit it adds is inside (a little of the one before may be too); else the commit before HEAD.
# A clone without that history (shallow, or a single commit) has no base. The change is
# everything between the base and the working tree (uncommitted edits included).
change_base_find() {
  change_base=${1:-${HALVANA_FORMAT_BASE:-}}
  if [ -z "$change_base" ]; then
    local branch main
    branch=$(git rev-parse --abbrev-ref HEAD 2>/dev/null || true)
    if [ "$branch" != "main" ]; then
      for main in origin/main main; do
        if git rev-parse -q --verify "$main" >/dev/null; then
          change_base=$(git merge-base HEAD "$main" || true)
          break
        fi
      done
    fi
    if [ -z "$change_base" ]; then
      local head_time
      head_time=$(git log -1 --format=%ct HEAD 2>/dev/null || true)
      if [ -n "$head_time" ]; then
        change_base=$(git rev-list -1 --first-parent --before="$((head_time - 4 * 3600))" HEAD 2>/dev/null || true)
      fi
    fi
    if [ -z "$change_base" ] && git rev-parse -q --verify 'HEAD~1' >/dev/null; then
      change_base=HEAD~1
    fi
  fi
}
