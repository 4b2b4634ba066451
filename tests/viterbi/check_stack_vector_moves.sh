#!/usr/bin/env bash
# check_stack_vector_moves.sh OBJDUMP LIBRARY: no aligned move of a ymm or zmm
# register to or from the stack (addressed by rsp or rbp) in the library. The
# Windows x64 ABI aligns the stack to 16 bytes only and GCC does not realign it
# for such spills, so an aligned one could fault. The library's AVX2 kernels use ymm
# registers: a disassembly without any was no disassembly of it, and fails, as a
# missing objdump or library does.
set -u -o pipefail
objdump=$1 library=$2
[ -f "$library" ] || { echo "no library $library"; exit 1; }
listing=$("$objdump" -d "$library") || { echo "$objdump could not disassemble $library"; exit 1; }
if ! grep -qE "%ymm[0-9]" <<<"$listing"; then
  echo "no ymm register in the disassembly of $(basename "$library"): it was not read"; exit 1
fi
found=$(grep -E 'vmov(dqa|dqa32|dqa64|aps|apd)[[:space:]]' <<<"$listing" |
  grep -E '%[yz]mm' | grep -E '\(%r[sb]p[,)]' || true)
if [ -n "$found" ]; then
  echo "aligned vector moves to or from the stack in $(basename "$library"):"
  printf '%s\n' "$found" | head -20
  exit 1
fi
echo "$(basename "$library"): ymm code, and no aligned ymm/zmm moves to or from the stack"
