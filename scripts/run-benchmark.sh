#!/usr/bin/env bash
# Builds viterbi_bench and both libraries (nothing else) and runs viterbi_bench
# with our own viterbi library as the library under test. The selection file lives in the build tree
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
build=$PWD/build/$preset
# Quiet when all goes well; the configure or build output when it fails.
log=$(mktemp)
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" --target viterbi_bench viterbi viterbi_vesk; } \
    >"$log" 2>&1; then
  cat "$log"; rm -f "$log"
  echo "run-benchmark: the $preset build failed" >&2
  exit 1
fi
rm -f "$log"
settings=$build/localappdata
mkdir -p "$settings/viterbi"
[ -f "$settings/viterbi/viterbi.txt" ] || printf 'x' > "$settings/viterbi/viterbi.txt"
if [ "$preset" = mingw-release ]; then
  cd "$build/bin"
  exec "$root/cmake/wine-run.sh" cmd /c "set LOCALAPPDATA=Z:${settings//\//\\}&& viterbi_bench.exe" </dev/null
fi
cd "$build/bin"
LOCALAPPDATA=$settings exec ./viterbi_bench </dev/null
