#!/bin/sh
# No file outside a system's own folders (platform/SYSTEM/ and tests/SYSTEM/) includes that system's headers,
# but for the one it offers the programs built beside it, SYSTEM/tools_seam.h: the benchmarks, the fuzz
# targets, the tools and the shared tests reach a system only through it.
# Usage: system_includes_test.sh SOURCE_FOLDER
set -eu
cd "$1"
# A pipe's status is its last command's: no match of grep's fails nothing, an awk that fails fails the test.
found=$(grep -rHnE --include='*.h' --include='*.cpp' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(linux|windows|web)/' bench entry fuzz game platform tests tools |
  awk '{ match($0, /"(linux|windows|web)\//); name = substr($0, RSTART + 1, RLENGTH - 2) }
       index($0, "platform/" name "/") != 1 && index($0, "tests/" name "/") != 1 &&
       index($0, "\"" name "/tools_seam.h\"") == 0')
if [ -n "$found" ]; then
  echo "FAIL: a system's headers included from outside its folders, past its tools_seam.h:"
  echo "$found"
  exit 1
fi
echo "PASS: every system reached from outside its folders through its tools_seam.h alone"
