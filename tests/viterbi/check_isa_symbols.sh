#!/usr/bin/env bash
# check_isa_symbols.sh NM suffix=SUFFIX FILE=ISA[,FILE=ISA...] OBJECT...: each object built
# from one of the named instruction-set files defines code, visible outside it,
# only in viterbi::ISA<SUFFIX>:: (the namespace of everything it inlines,
# viterbi/isa.h) and its forward functions viterbi::forward...; so that no copy
# of an inline function compiled for one instruction set can be the one the
# linker keeps for another's path. Each named file must have exactly one object,
# and each object at least one forward function, so that a missing object or an
# nm that printed nothing fails the check.
set -u -o pipefail
nm=$1 suffix=${2#suffix=} map=$3
shift 3
status=0
IFS=, read -r -a entries <<<"$map"
[ ${#entries[@]} -gt 0 ] || { echo "no instruction-set files named"; exit 1; }
for entry in "${entries[@]}"; do
  file=${entry%%=*} isa=${entry#*=}${suffix}
  objects=()
  for object in "$@"; do
    case $(basename "$object") in "$file.o" | "$file.obj") objects+=("$object") ;; esac
  done
  if [ ${#objects[@]} -ne 1 ]; then
    echo "$file: ${#objects[@]} objects instead of one"; status=1; continue
  fi
  # External code: T (text), W (weak), i (indirect functions); MinGW's COMDAT
  # functions show as T as well.
  if ! code=$("$nm" -C --defined-only "${objects[0]}" | awk '$2 ~ /^[TWi]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }'); then
    echo "$file: $nm failed"; status=1; continue
  fi
  entries_found=$(printf '%s\n' "$code" | grep -cE '^viterbi::forward[A-Za-z0-9]*\(')
  foreign=$(printf '%s\n' "$code" | grep -vE "^viterbi::forward[A-Za-z0-9]*\(|^viterbi::${isa}::" | grep .)
  if [ "$entries_found" -eq 0 ] || [ -n "$foreign" ]; then
    echo "$file ($isa): $entries_found forward functions; code outside viterbi::${isa}::"
    printf '  %s\n' "$foreign"; status=1
  else
    echo "$file ($isa): $entries_found forward functions, nothing else outside viterbi::${isa}::"
  fi
done
exit $status
