#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own prefix, quietly.
# WINEPREFIX may be set by the caller; the default lives beside the build trees.
: "${WINEPREFIX:=${VITERBI_WINEPREFIX:-$HOME/.wine-viterbi}}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The Wine program: VITERBI_WINE (the build sets it to what CMake found), else
# wine64 or wine on the PATH, else Debian's wine64 package's folder, which is not
# on the PATH.
wine=${VITERBI_WINE:-}
if [ -z "$wine" ]; then
  for candidate in "$(command -v wine64)" "$(command -v wine)" /usr/lib/wine/wine64; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
  done
fi
[ -n "$wine" ] || { echo "wine-run.sh: no Wine found (set VITERBI_WINE)" >&2; exit 127; }
exec "$wine" "$@"
