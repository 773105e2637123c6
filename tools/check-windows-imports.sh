#!/usr/bin/env bash
# Checks that a Windows program imports only DLLs every Windows 10 and 11 has (Media Foundation's are loaded
# at run time, where they exist): no libstdc++, libgcc or winpthread DLL, nothing to ship beside the game.
# Usage: tools/check-windows-imports.sh PROGRAM.exe
set -euo pipefail
exe=${1:?usage: $0 PROGRAM.exe}
allowed=" kernel32.dll user32.dll gdi32.dll ole32.dll dwmapi.dll windowscodecs.dll winmm.dll shlwapi.dll msvcrt.dll "
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
if [ -z "$imports" ]; then
  echo "error: no imports found in $exe" >&2
  exit 1
fi
for dll in $imports; do
  if [[ "$allowed" != *" $dll "* ]]; then
    echo "error: $exe imports $dll, which is not one of the system's own DLLs" >&2
    exit 1
  fi
done
echo "==> $(basename "$exe") imports only: $(echo $imports)"
