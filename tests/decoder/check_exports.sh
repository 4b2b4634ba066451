#!/usr/bin/env bash
# check_exports.sh windows|linux LIBRARY SYMBOL...
# Passes when LIBRARY exports exactly the given symbols and, on Windows, imports
# nothing but system DLLs (no MinGW runtime DLL).
set -u
kind=$1 library=$2
shift 2
expected=$(printf '%s\n' "$@" | sort)
if [ "$kind" = windows ]; then
  dump=$(x86_64-w64-mingw32-objdump -p "$library") || exit 1
  # Export table entries look like "[   0] +base[   1] 0000 deconvolve" or "[   0] deconvolve".
  exported=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
             grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}' | sort)
  imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  allowed='^(kernel32|msvcrt|user32|advapi32|ntdll|ucrtbase|api-ms-win-.*)\.dll$'
  bad=$(printf '%s\n' "$imports" | grep -v -E "$allowed" || true)
  if [ -n "$bad" ]; then
    echo "unexpected DLL imports:"; printf '%s\n' "$bad"; exit 1
  fi
  echo "imports: $(echo $imports)"
else
  exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
fi
if [ "$exported" != "$expected" ]; then
  echo "exports differ"; echo "expected:"; printf '%s\n' "$expected"; echo "found:"; printf '%s\n' "$exported"
  exit 1
fi
echo "exports: $(echo $exported)"
