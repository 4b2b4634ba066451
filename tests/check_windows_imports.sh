#!/usr/bin/env bash
# check_windows_imports.sh FOLDER: every .exe and .dll in FOLDER imports only
# system DLLs, so none needs a MinGW runtime DLL beside it. Every one imports
# kernel32.dll: a binary whose list lacks it was not read, and fails, as a missing
# objdump does.
set -u -o pipefail
folder=$1
allowed='^(kernel32|msvcrt|user32|advapi32|ntdll|ucrtbase|ws2_32|shell32|ole32|api-ms-win-.*)\.dll$'
status=0 count=0
for binary in "$folder"/*.exe "$folder"/*.dll; do
  [ -e "$binary" ] || continue
  count=$((count + 1))
  imports=$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u) ||
    { echo "$(basename "$binary"): objdump could not read it"; status=1; continue; }
  bad=$(grep -v -E "$allowed" <<<"$imports" || true)
  if ! grep -qx kernel32.dll <<<"$imports"; then
    echo "$(basename "$binary"): no kernel32.dll among its imports ($(echo $imports)): they were not read"; status=1
  elif [ -n "$bad" ]; then
    echo "$(basename "$binary") imports $(echo $bad)"; status=1
  else
    echo "$(basename "$binary"): $(echo $imports)"
  fi
done
[ "$count" -gt 0 ] || { echo "no Windows binaries in $folder"; exit 1; }
exit $status
