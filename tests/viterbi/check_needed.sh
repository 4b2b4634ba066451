#!/usr/bin/env bash
# check_needed.sh LIBRARY NEEDED...: passes when the ELF library's DT_NEEDED entries
# are exactly the given ones.
set -u
library=$1
shift
expected=$(printf '%s\n' "$@" | sort)
found=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ "$found" != "$expected" ]; then
  echo "needed libraries differ"; echo "expected:"; printf '%s\n' "$expected"; echo "found:"; printf '%s\n' "$found"
  exit 1
fi
echo "needs: $(echo $found)"
