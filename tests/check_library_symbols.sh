#!/usr/bin/env bash
# check_library_symbols.sh NM LIBRARY PRESENT FUNCTION...: passes when none of the
# given functions (qualified C++ names, as nm -C prints them) is defined in LIBRARY:
# code that only the tests or the benchmark call stays out of a shipped library.
# PRESENT is a function the library does define (an export): unless nm lists it,
# nm read nothing of the library and the check fails, as it does when nm or the
# library is missing.
set -u -o pipefail
nm=$1 library=$2 present=$3
shift 3
[ -f "$library" ] || { echo "no library $library"; exit 1; }
defined=$("$nm" -C --defined-only "$library" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //; s/\(.*//') ||
  { echo "$nm could not list the symbols of $library"; exit 1; }
if ! grep -qxF "$present" <<<"$defined"; then
  echo "$nm lists no $present in $(basename "$library"): its symbols were not read"; exit 1
fi
status=0
for function in "$@"; do
  if grep -qxF "$function" <<<"$defined"; then
    echo "$(basename "$library") holds $function"; status=1
  fi
done
[ $status -eq 0 ] && echo "$(basename "$library"): $present, and none of $# functions only the tests or the benchmark call"
exit $status
