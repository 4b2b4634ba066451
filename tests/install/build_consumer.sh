#!/usr/bin/env bash
# build_consumer.sh linux|windows PREFIX LIBRARY find_package|pkg-config WORK VERSION
# Copies the consumer project and the scalar model to WORK (outside the source
# tree), builds it against the installed tree PREFIX, and runs it: natively with
# nothing on the library path, or under Wine with the installed DLL beside it.
set -eu
kind=$1 prefix=$2 library=$3 method=$4 work=$5 version=$6
# A Linux cross build (ARM): its toolchain file, and what runs its programs.
toolchain=${7:-} emulator=${8:-}
source=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/src/model"
cp "$source"/tests/install/consumer/* "$work/src/"
cp "$source"/tests/model/viterbi_model.{h,cpp} "$source"/tests/model/test_frames.{h,cpp} "$work/src/model/"
args=(-S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
      -DLIBRARY="$library" -DMETHOD="$method" -DEXPECTED_VERSION="$version")
if [ "$kind" = windows ]; then
  # A cross build searches libraries and packages only under its roots: the
  # project's toolchain, with the installed tree as one more root.
  printf 'include("%s")\nlist(APPEND CMAKE_FIND_ROOT_PATH "%s")\n' \
    "$source/cmake/mingw-w64.cmake" "$prefix" >"$work/toolchain.cmake"
  args+=(-DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake")
elif [ -n "$toolchain" ]; then
  printf 'include("%s")\nlist(APPEND CMAKE_FIND_ROOT_PATH "%s")\n' "$toolchain" "$prefix" >"$work/toolchain.cmake"
  args+=(-DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake")
fi
args+=(-DCMAKE_PREFIX_PATH="$prefix")
# Only the installed tree's .pc files, none of the system's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH
cmake "${args[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" || exit 1
cd "$work/build"
rc=0
if [ "$kind" = windows ]; then
  cp "$prefix/bin/$library.dll" .
  bash "$source/cmake/wine-run.sh" consumer.exe </dev/null >output.txt || rc=$?
  tr -d '\r' <output.txt
else
  # The dynamic loader's own account of what it binds (what ldd shows); for a
  # cross build the emulator hands the variable to the program's loader, not its own.
  read -r -a run <<<"$emulator"
  if [ ${#run[@]} -gt 0 ]; then trace=QEMU_SET_ENV=LD_TRACE_LOADED_OBJECTS=1; else trace=LD_TRACE_LOADED_OBJECTS=1; fi
  env -i PATH=/usr/bin:/bin "$trace" "${run[@]}" ./consumer >ldd.txt
  if ! grep -q "$library.so.1 => $prefix/lib/" ldd.txt; then
    echo "consumer does not bind the installed $library:"; cat ldd.txt; exit 1
  fi
  env -i PATH=/usr/bin:/bin "${run[@]}" ./consumer </dev/null || rc=$?
fi
exit $rc
