#!/usr/bin/env bash
# check_kernel_symbols.sh NM COUNT OBJECT...: every kernel object (kernel_<isa>)
# defines one external symbol, its forward function, and nothing else, so that no
# inline copy compiled for one instruction set can be merged into another's path;
# and there are COUNT of them, the build's kernel files.
set -u
nm=$1 expected=$2
shift 2
status=0 count=0
for object in "$@"; do
  case $(basename "$object") in kernel_*) ;; *) continue ;; esac
  count=$((count + 1))
  # Defined symbols visible outside the object: upper-case types, weak ones included
  # (MinGW's .refptr. entries only point at data defined elsewhere).
  symbols=$("$nm" --defined-only "$object" | awk '($2 ~ /^[A-Z]$/ || $2 ~ /^[uvw]$/) && $3 !~ /^\./ {print $3}')
  if [ "$(printf '%s\n' "$symbols" | grep -c .)" != 1 ] || ! printf '%s' "$symbols" | grep -q forward; then
    echo "$(basename "$object") defines:"; printf '  %s\n' $symbols; status=1
  else
    echo "$(basename "$object"): $symbols"
  fi
done
[ "$count" -eq "$expected" ] || { echo "expected $expected kernel objects, found $count"; exit 1; }
exit $status
