#!/usr/bin/env bash
# Builds everything and runs viterbi_bench with our own viterbi library as the
# library under test. The selection file lives in the build tree
# (<build>/localappdata/viterbi/viterbi.txt), so every variant is measured without
# touching the user's own settings.
#   run-benchmark.sh            Linux build
#   run-benchmark.sh --windows  the Windows build, under Wine
set -eu
cd "$(dirname "$0")/.."
root=$PWD
if [ "${1:-}" = --windows ]; then
  bash scripts/install-deps.sh windows
  bash scripts/wine-prefix.sh
  preset=mingw-release
else
  bash scripts/install-deps.sh
  preset=linux-release
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null
build=$PWD/build/$preset
settings=$build/localappdata
mkdir -p "$settings/viterbi"
[ -f "$settings/viterbi/viterbi.txt" ] || printf 'x' > "$settings/viterbi/viterbi.txt"
if [ "$preset" = mingw-release ]; then
  cd "$build/bin"
  exec "$root/cmake/wine-run.sh" cmd /c "set LOCALAPPDATA=Z:${settings//\//\\}&& viterbi_bench.exe" </dev/null
fi
cd "$build/bin"
LOCALAPPDATA=$settings exec ./viterbi_bench </dev/null
