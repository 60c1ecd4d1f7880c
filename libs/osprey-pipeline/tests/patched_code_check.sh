#!/usr/bin/env bash
# Compiles patched_code_check.cpp with the replacement texts of the entries
# it runs and runs it. Usage: patched_code_check.sh PATCH_TOOL WORK
set -euo pipefail
tool="$1" work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$work"
for n in 15 45 47; do
  "$tool" --replacement "$n" > "$work/entry$n.inc"
done
{ echo "#if 0"; "$tool" --replacement 95; echo "        return out;"; echo "#endif"; } > "$work/entry95.inc"
g++ -std=c++20 -O1 -msse4.1 -Wall -I"$work" "$here/patched_code_check.cpp" -o "$work/patched_code_check"
"$work/patched_code_check"
