#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own prefix, quietly.
# WINEPREFIX may be set by the caller; the default lives beside the build trees.
: "${WINEPREFIX:=${VITERBI_WINEPREFIX:-$HOME/.wine-viterbi}}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec /usr/lib/wine/wine64 "$@"
