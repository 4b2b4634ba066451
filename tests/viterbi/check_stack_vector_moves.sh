#!/usr/bin/env bash
# check_stack_vector_moves.sh OBJDUMP LIBRARY: no aligned move of a ymm or zmm
# register to or from the stack (addressed by rsp or rbp) in the library. The
# Windows x64 ABI aligns the stack to 16 bytes only and GCC does not realign it
# for such spills, so an aligned one could fault.
set -u
objdump=$1 library=$2
found=$("$objdump" -d "$library" | grep -E 'vmov(dqa|dqa32|dqa64|aps|apd)[[:space:]]' |
  grep -E '%[yz]mm' | grep -E '\(%r[sb]p[,)]')
if [ -n "$found" ]; then
  echo "aligned vector moves to or from the stack in $(basename "$library"):"
  printf '%s\n' "$found" | head -20
  exit 1
fi
echo "$(basename "$library"): no aligned ymm/zmm moves to or from the stack"
