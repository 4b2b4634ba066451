#!/usr/bin/env bash
# install_tree.sh BUILD OUT: installs BUILD into OUT/stage, then moves the tree to
# OUT/prefix, so every later test uses a tree that has left the place it was
# installed to. Then checks that no installed CMake or pkg-config file names the
# build tree, the source tree or the staging folder.
set -eu
build=$1 out=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$out"
mkdir -p "$out"
cmake --install "$build" --prefix "$out/stage" >"$out/install.log"
mv "$out/stage" "$out/prefix"
prefix=$out/prefix
status=0
files=$(find "$prefix" -path '*/cmake/*' -name '*.cmake' -o -name '*.pc' | sort)
count=$(printf '%s\n' "$files" | grep -c . || true)
for library in viterbi viterbi_vesk; do
  for file in lib/cmake/$library/$library-config.cmake lib/cmake/$library/$library-config-version.cmake \
              lib/cmake/$library/$library-targets.cmake lib/pkgconfig/$library.pc \
              include/$library.h include/viterbi_version.h; do
    [ -f "$prefix/$file" ] || { echo "missing: $file"; status=1; }
  done
done
[ -f "$prefix/include/viterbi_dab.h" ] || { echo "missing: include/viterbi_dab.h"; status=1; }
for path in "$(cd "$build" && pwd)" "$source" "$out"; do
  found=$(grep -lF "$path" $files || true)
  if [ -n "$found" ]; then echo "names $path: $found"; status=1; fi
done
echo "installed:"; (cd "$prefix" && find . -type f -o -type l | sort)
echo "$count CMake and pkg-config files checked"
exit $status
