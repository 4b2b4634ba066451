#!/usr/bin/env bash
# build_readme_program.sh linux|windows PREFIX README WORK NAME EXPECTED: the program
# of the README marked <!-- NAME --> (receiver.c, dab_subchannel.c), cut out of the
# README as it stands, built against the installed tree PREFIX the way the README
# says (the pkg-config line with its run path; for Windows the import library, the
# DLL beside the program) and run, natively with nothing on the library path or
# under Wine. It must succeed and print the line EXPECTED.
set -eu
kind=$1 prefix=$2 readme=$3 work=$4 name=$5 expected=$6
source=$(cd "$(dirname "$0")/../.." && pwd)
program=${name%.c}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
awk -v marker="<!-- $name -->" '$0 == marker { marked = 1; next }
     marked && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$name"
[ -s "$name" ] || { echo "no $name block in $readme"; exit 1; }
status=0
if [ "$kind" = windows ]; then
  x86_64-w64-mingw32-gcc -Wall -Wextra -Werror "$name" -I"$prefix/include" "$prefix/lib/libviterbi.dll.a" \
    -o "$program.exe"
  cp "$prefix/bin/viterbi.dll" .
  bash "$source/cmake/wine-run.sh" "$program.exe" </dev/null >raw.txt || status=$?
  tr -d '\r' <raw.txt >output.txt
else
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
  unset PKG_CONFIG_PATH
  # shellcheck disable=SC2046  # the flags are words
  cc -Wall -Wextra -Werror "$name" $(pkg-config --cflags --libs viterbi) \
    -Wl,-rpath,"$(pkg-config --variable=libdir viterbi)" -o "$program"
  env -i PATH=/usr/bin:/bin "./$program" </dev/null >output.txt || status=$?
fi
cat output.txt
[ "$status" -eq 0 ] || { echo "$program exited with $status"; exit 1; }
grep -qxF "$expected" output.txt
