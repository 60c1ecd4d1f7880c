#!/usr/bin/env bash
# Syntax checks of the patched PS2Recomp runtime: patches a copy of the
# checkout with the table, then compiles every patched file that applied (a
# patched header through a source file that includes it) and the runtime
# host's main.cpp with g++ and mingw-w64's g++, all in parallel.
# Usage: syntax_check.sh PATCH_TOOL CHECKOUT WORK RAYLIB_STAND_IN HOST_MAIN
set -euo pipefail
tool="$1" checkout="$2" work="$3" raylib="$4" host_main="$5"
tree="$work/tree"
mkdir -p "$work"
"$tool" "$checkout" "$tree" | tee "$work/outcome.txt"

# The source file that compiles each patched header.
declare -A unit_of=(
  [ps2xRuntime/src/lib/Kernel/Syscalls/Helpers/State.h]=ps2xRuntime/src/lib/Kernel/Syscalls/System.cpp
  [ps2xRuntime/src/lib/Kernel/Stubs/Helpers/Support.h]=ps2xRuntime/src/lib/Kernel/Stubs/CD.cpp
  [ps2xRuntime/include/runtime/ps2_memory.h]=ps2xRuntime/src/lib/ps2_memory.cpp
  [ps2xRuntime/include/runtime/ps2_ipu.h]=ps2xRuntime/src/lib/ps2_ipu.cpp
)
units=()
while read -r verdict path; do
  [[ "$verdict" == applies ]] || continue
  case "$path" in
    *.h) units+=("${unit_of[$path]}") ;;
    *) units+=("$path") ;;
  esac
done < "$work/outcome.txt"
cp "$host_main" "$tree/ps2xRuntime/src/runner/main.cpp"
units+=(ps2xRuntime/src/runner/main.cpp)
printf '%s\n' "${units[@]}" | sort -u > "$work/units.txt"

flags=(-std=c++20 -fsyntax-only -I"$(dirname "$host_main")" -I"$tree/ps2xRuntime/include" -I"$tree/ps2xRuntime/src/lib/Kernel"
       -I"$tree/ps2xRuntime/src/lib" -I"$tree/ps2xIOP/include" -I"$tree/ps2xIOP/src" -I"$raylib"
       -DPS2X_ENABLE_IOP_RPC_TRACE=1 -DPS2X_HAS_FFMPEG=0 -DPS2X_IOP_ENABLE_PLUGINS=0)
export tree
check() { # compiler unit
  if ! "$1" "${@:3}" "$tree/$2" 2> "$tree/$2.$(basename "$1").log"; then
    echo "FAILED: $1 $2"; cat "$tree/$2.$(basename "$1").log"; return 1
  fi
  echo "ok: $1 $2"
}
export -f check
status=0
for compiler in g++ x86_64-w64-mingw32-g++-posix; do
  xargs -P 4 -I{} bash -c 'check "$@"' _ "$compiler" {} "${flags[@]}" < "$work/units.txt" || status=1
done
exit $status
