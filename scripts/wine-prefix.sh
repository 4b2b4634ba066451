#!/usr/bin/env bash
# Creates the project's Wine prefix once, before tests start Wine in parallel, and
# waits until Wine's server has written it out: wineboot returns while the server
# is still writing the registry files.
set -eu
export WINEPREFIX="${VITERBI_WINEPREFIX:-$HOME/.wine-viterbi}"
# Wine's programs: VITERBI_WINE and VITERBI_WINESERVER, else on the PATH, else in
# Debian's wine64 package's folder, which is not on the PATH.
find_wine_program() {  # find_wine_program NAME...
  local name
  for name in "$@"; do
    command -v "$name" && return
    [ -x "/usr/lib/wine/$name" ] && { echo "/usr/lib/wine/$name"; return; }
  done
  echo "wine-prefix.sh: none of $* found" >&2; return 1
}
wine=${VITERBI_WINE:-$(find_wine_program wine64 wine)}
wineserver=${VITERBI_WINESERVER:-$(find_wine_program wineserver)}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX"
  started=$(date +%s)
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || true
  # The real wineserver program, not a Windows program of that name: -w waits for
  # the server of this prefix to finish and exit.
  timeout 120 "$wineserver" -w || true
  echo "Wine prefix created in $(( $(date +%s) - started )) s"
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "could not create the Wine prefix $WINEPREFIX" >&2; exit 1; }
