#!/usr/bin/env bash
# Times the map stage on a synthetic boot executable of the supported game's
# size (about 4.5 MB of code, 20,000 listed functions, a few hundred that the
# list misses) at 1x, 2x and 4x that size, beside `sort` of the function list
# and `mipsel-linux-gnu-objdump -d` of the executable as yardsticks. The map
# stage's time should grow no faster than the size.
# Then a call chain of 16,000, 32,000 and 64,000 functions of which only the
# top one is listed, each called only by the one above it: discovery finds one
# function per round, so the time must grow with the number of functions and
# not with its square.
#
# Usage: bench/map_bench.sh [runs]     (default 5 runs per measurement)
# Environment: OSPREY_MAP_BENCH (default build/linux/libs/osprey-funcs/osprey-map-bench),
#              BENCH_DIR (scratch folder, default a new one under TMPDIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
bench="${OSPREY_MAP_BENCH:-$root/build/linux/libs/osprey-funcs/osprey-map-bench}"
[ -x "$bench" ] || { echo "map_bench: no $bench (build the linux preset first)" >&2; exit 1; }
command -v mipsel-linux-gnu-objdump >/dev/null || { echo "map_bench: mipsel-linux-gnu-objdump is missing" >&2; exit 1; }

source "$root/bench/workdir.sh"
bench_workdir map-bench
export NO_COLOR=1 OSPREY_LOG=off

best_ms() {
  local best="" start end took
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    took=$((end - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  awk -v b="$best" 'BEGIN { printf "%.1f", b / 1e6 }'
}

# measure DIR ARGS...: runs the map stage benchmark with ARGS into DIR and the
# yardsticks on what it wrote; sets map_ms, rows, code_bytes, sort_ms, objdump_ms.
measure() {
  local dir="$1" line
  shift
  line="$("$bench" "$dir" "$@" "$runs" 2>/dev/null | grep '^scale')"
  map_ms="$(sed -E 's/.*best ([0-9.]+) ms.*/\1/' <<<"$line")"
  rows="$(sed -E 's/.*: ([0-9]+) rows listed, .*, ([0-9]+) rows mapped.*/\1 \2/' <<<"$line")"
  code_bytes="$(sed -E 's/.*code ([0-9]+) bytes.*/\1/' <<<"$line")"
  sort_ms="$(best_ms sort "$dir/ghidra-functions.csv")"
  objdump_ms="$(best_ms mipsel-linux-gnu-objdump -d "$dir/boot.elf")"
}

printf '%-6s %8s %10s %12s %10s %14s\n' scale rows "code MB" "map ms" "sort ms" "objdump -d ms"
for scale in 1 2 4; do
  measure "$work/x$scale" "$scale"
  printf '%-6s %8s %10.1f %12s %10s %14s\n' "${scale}x" "${rows% *}" "$(awk -v b="$code_bytes" 'BEGIN{print b/1e6}')" \
    "$map_ms" "$sort_ms" "$objdump_ms"
done

echo
printf '%-6s %8s %10s %12s %10s %14s\n' chain mapped "code KB" "map ms" "sort ms" "objdump -d ms"
for functions in 16000 32000 64000; do
  measure "$work/chain$functions" chain "$functions"
  printf '%-6s %8s %10s %12s %10s %14s\n' "$functions" "${rows#* }" "$((code_bytes / 1000))" "$map_ms" "$sort_ms" "$objdump_ms"
done
