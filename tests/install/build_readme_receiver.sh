#!/usr/bin/env bash
# build_readme_receiver.sh linux|windows PREFIX README WORK: the program of the
# README's "A receiver" section, cut out of the README as it stands, built against
# the installed tree PREFIX the way the README says (the pkg-config line with its
# run path; for Windows the import library, the DLL beside the program) and run,
# natively with nothing on the library path or under Wine. It must find every bit.
set -eu
kind=$1 prefix=$2 readme=$3 work=$4
source=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work"
awk '/^<!-- receiver.c -->$/ { marked = 1; next }
     marked && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >receiver.c
[ -s receiver.c ] || { echo "no receiver.c block in $readme"; exit 1; }
if [ "$kind" = windows ]; then
  x86_64-w64-mingw32-gcc -Wall -Wextra -Werror receiver.c -I"$prefix/include" "$prefix/lib/libviterbi.dll.a" \
    -o receiver.exe
  cp "$prefix/bin/viterbi.dll" .
  bash "$source/cmake/wine-run.sh" receiver.exe </dev/null | tr -d '\r' >output.txt
else
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
  unset PKG_CONFIG_PATH
  # shellcheck disable=SC2046  # the flags are words
  cc -Wall -Wextra -Werror receiver.c $(pkg-config --cflags --libs viterbi) \
    -Wl,-rpath,"$(pkg-config --variable=libdir viterbi)" -o receiver
  env -i PATH=/usr/bin:/bin ./receiver </dev/null >output.txt
fi
cat output.txt
grep -qx "0 of 3072 bits wrong" output.txt
