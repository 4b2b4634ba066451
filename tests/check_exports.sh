#!/usr/bin/env bash
# check_exports.sh windows|linux LIBRARY SYMBOL...
# Passes when LIBRARY exports exactly the given symbols.
set -u
kind=$1 library=$2
shift 2
expected=$(printf '%s\n' "$@" | sort)
if [ "$kind" = windows ]; then
  dump=$(x86_64-w64-mingw32-objdump -p "$library") || exit 1
  # Export table entries look like "[   0] +base[   1] 0000 deconvolve" or "[   0] deconvolve".
  exported=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
             grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}' | sort)
else
  exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
fi
if [ "$exported" != "$expected" ]; then
  echo "exports differ"; echo "expected:"; printf '%s\n' "$expected"; echo "found:"; printf '%s\n' "$exported"
  exit 1
fi
echo "exports: $(echo $exported)"
