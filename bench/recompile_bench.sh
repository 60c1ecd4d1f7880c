#!/usr/bin/env bash
# Times PS2Recomp's real ps2_recomp on R5900 programs beside the recompile
# step of `prepare` that runs it: the tool alone on the config.toml the step
# wrote, the whole step, their ratio, and the step's own work (reading its
# inputs for the stamp, writing config.toml, scanning the output). The rest
# of the step's time is its wait for the tool: it waits on the tool's exit up
# to 2 s at a time between its progress lines, so it goes on as soon as the
# tool has ended and the ratio stays near 1.
# Programs: the whole-road test's program (6 functions) and a generated one
# of N functions that call each other.
#
# Usage: bench/recompile_bench.sh [runs] [functions]   (default 3 runs, best kept; 3000 functions)
# Environment: OSPREY_BUILD (default build/linux), BENCH_DIR (scratch folder,
#              default a new one under TMPDIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-3}"
count="${2:-3000}"
build="${OSPREY_BUILD:-$root/build/linux}"
bench="$build/libs/osprey-pipeline/osprey-recompile-bench"
tool="$build/ps2recomp/tools/ps2_recomp.exe"
road="$build/osprey-r5900-road-stripped.elf"
road_nm="$build/osprey-r5900-road.nm"
for f in "$bench" "$tool" "$road"; do
  [ -e "$f" ] || { echo "recompile_bench: no $f (build the linux preset with tests first)" >&2; exit 1; }
done

source "$root/bench/workdir.sh"
bench_workdir recompile-bench
export NO_COLOR=1 OSPREY_LOG=off

# functions.csv from a symbol listing (nm -S), one row per function.
map_of() {
  python3 - "$1" "$2" <<'PY'
import sys
rows = ["Name,Start,End,Size"]
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) == 4 and f[2] in ("T", "t"):
        s, n = int(f[0], 16), int(f[1], 16)
        rows.append(f"{f[3]},0x{s:08X},0x{s + n:08X},{n}")
open(sys.argv[2], "w").write("\n".join(rows) + "\n")
PY
}

# The generated program: each function calls the one before it.
python3 - "$work/big.c" "$count" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write("#define NOINLINE __attribute__((noinline))\nvolatile int sink;\n")
    f.write("NOINLINE int f0(int x) { return x + 1; }\n")
    for i in range(1, count):
        f.write(f"NOINLINE int f{i}(int x) {{ int a = f{i - 1}(x ^ {i}); sink = a; return a * 3 + {i}; }}\n")
    f.write(f"void _start(void) {{ sink = f{count - 1}(1); for (;;) {{}} }}\n")
PY
cmake -DSOURCE="$work/big.c" -DOUT="$work/big" -P "$root/tests/support/r5900/build_r5900_program.cmake"
map_of "$road_nm" "$work/road.csv"
map_of "$work/big.nm" "$work/big.csv"

ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
now() { date +%s%N; }

printf '%-28s %7s %10s %10s %7s %10s\n' "program" "rows" "tool ms" "step ms" "ratio" "own ms"
for program in road big; do
  elf="$road"; [ "$program" = big ] && elf="$work/big-stripped.elf"
  rows=$(($(wc -l < "$work/$program.csv") - 1))
  best_tool=""; best_step=""; best_own=""
  for _ in $(seq "$runs"); do
    figures=$("$bench" "$tool" "$elf" "$work/$program.csv" "$rows" "$work/$program" 2>&1 >/dev/null | tail -n 1)
    step=$(awk '{ print $2 }' <<< "$figures"); own=$(awk '{ print $4 }' <<< "$figures")
    # The tool alone, on the config.toml the step wrote, in the step's folder.
    rm -rf "$work/$program/src"; mkdir -p "$work/$program/src"
    t0=$(now); (cd "$work/$program" && "$tool" config.toml > alone.log 2>&1); t1=$(now)
    d=$((t1 - t0)); [ -z "$best_tool" ] || [ "$d" -lt "$best_tool" ] && best_tool=$d
    awk -v a="$step" -v b="${best_step:-1e18}" 'BEGIN { exit !(a < b) }' && best_step=$step
    awk -v a="$own" -v b="${best_own:-1e18}" 'BEGIN { exit !(a < b) }' && best_own=$own
  done
  tool_ms=$(ms "$best_tool")
  ratio=$(awk -v s="$best_step" -v t="$best_tool" 'BEGIN { printf "%.2f", s / (t / 1e6) }')
  label="road (tests/support/r5900)"; [ "$program" = big ] && label="generated, $count functions"
  printf '%-28s %7s %10s %10.0f %7s %10.1f\n' "$label" "$rows" "$tool_ms" "$best_step" "$ratio" "$best_own"
done
echo "best of $runs runs; ratio = step / tool; own = the step's work besides the tool"
