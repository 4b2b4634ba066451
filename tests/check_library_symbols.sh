#!/usr/bin/env bash
# check_library_symbols.sh NM LIBRARY FUNCTION...: passes when none of the given
# functions (qualified C++ names, as nm -C prints them) is defined in LIBRARY:
# code that only the tests or the benchmark call stays out of a shipped library.
set -u
nm=$1 library=$2
shift 2
defined=$("$nm" -C --defined-only "$library" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //; s/\(.*//') || exit 1
status=0
for function in "$@"; do
  if printf '%s\n' "$defined" | grep -qxF "$function"; then
    echo "$(basename "$library") holds $function"; status=1
  fi
done
[ $status -eq 0 ] && echo "$(basename "$library"): none of $# functions only the tests or the benchmark call"
exit $status
