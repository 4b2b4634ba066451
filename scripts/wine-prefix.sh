#!/usr/bin/env bash
# Creates the project's Wine prefix once, before tests start Wine in parallel, and
# waits until Wine's server has written it out: wineboot returns while the server
# is still writing the registry files.
set -eu
export WINEPREFIX="${VITERBI_WINEPREFIX:-$HOME/.wine-viterbi}"
wine=${VITERBI_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=${VITERBI_WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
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
