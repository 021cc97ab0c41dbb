#!/usr/bin/env bash
# Installs the build into a throw-away prefix and checks the desktop entry that comes with it:
# valid for desktop-file-validate (nothing to report), the program as the handler of "dazivid"
# links with the link as its argument, and its icon installed under the name it gives.
#   check-desktop-entry.sh <build folder>
set -uo pipefail
build=${1:?usage: $0 <build folder>}
if ! command -v desktop-file-validate >/dev/null 2>&1; then
  if [ "${CI:-}" = "true" ]; then echo "FAIL: desktop-file-validate missing (package desktop-file-utils)" >&2; exit 1; fi
  echo "SKIP: desktop-file-validate missing (package desktop-file-utils)" >&2
  exit 77
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/halvana-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }

entry="$prefix/share/applications/halvana-recorder.desktop"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1" >&2; fail=1; fi; }
check "entry installed" '[ -f "$entry" ]'
check "program installed" '[ -x "$prefix/bin/halvanaRecorder" ]'
report=$(desktop-file-validate "$entry" 2>&1); rc=$?
check "desktop-file-validate accepts the entry: $report" '[ $rc -eq 0 ] && [ -z "$report" ]'
check "Exec passes the link" 'grep -qx "Exec=halvanaRecorder %u" "$entry"'
check "handles dazivid links" 'grep -qx "MimeType=x-scheme-handler/dazivid;" "$entry"'
icon=$(sed -n 's/^Icon=//p' "$entry")
check "icon $icon installed" '[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] && [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ]'
[ $fail -eq 0 ] && echo "desktop entry ok"
exit $fail
