#!/usr/bin/env bash
# check_soname.sh PREFIX MAJOR VERSION: each installed library's real file carries
# the SONAME libNAME.so.MAJOR, and both that name and the unversioned one lead to
# it; the installed viterbi_bench has a run path relative to itself, to lib/.
set -u
prefix=$1 major=$2 version=$3
status=0
for library in viterbi viterbi_vesk; do
  file=$prefix/lib/lib$library.so.$version
  soname=$(readelf -d "$file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  echo "lib$library.so.$version: SONAME $soname"
  [ "$soname" = "lib$library.so.$major" ] || { echo "  expected lib$library.so.$major"; status=1; }
  for name in lib$library.so.$major lib$library.so; do
    [ "$(readlink -f "$prefix/lib/$name")" = "$(readlink -f "$file")" ] ||
      { echo "  $name does not lead to lib$library.so.$version"; status=1; }
  done
done
runpath=$(readelf -d "$prefix/bin/viterbi_bench" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
echo "viterbi_bench: RUNPATH $runpath"
[ "$runpath" = '$ORIGIN/../lib' ] || { echo "  expected \$ORIGIN/../lib"; status=1; }
exit $status
