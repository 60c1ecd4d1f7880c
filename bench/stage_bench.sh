#!/usr/bin/env bash
# Times the stage step on a synthetic PS2Recomp checkout of about 3,000 files
# plus generated code (a few hundred MB in all): the first staging into an
# empty folder beside `cp -r` of the same trees, and a second, unchanged
# staging beside `rsync -a --checksum` of an up-to-date copy. The unchanged
# staging must rewrite nothing: the script checks every staged file's
# modification time.
#
# Usage: bench/stage_bench.sh [runs]   (default 3 runs per measurement, best kept)
# Environment: OSPREY_STAGE_BENCH (default build/linux/libs/osprey-pipeline/osprey-stage-bench),
#              BENCH_DIR (scratch folder, default a new one under TMPDIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-3}"
bench="${OSPREY_STAGE_BENCH:-$root/build/linux/libs/osprey-pipeline/osprey-stage-bench}"
[ -x "$bench" ] || { echo "stage_bench: no $bench (build the linux preset first)" >&2; exit 1; }
command -v rsync >/dev/null || { echo "stage_bench: rsync is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/osprey-stage-bench.XXXXXX")}"
mkdir -p "$work"
cleanup() { [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
export NO_COLOR=1 OSPREY_LOG=off

# 2,400 runtime and 500 IOP sources of 4-60 KB, 120 generated files of
# 0.5-4 MB and the host's main.cpp.
python3 - "$work/src" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
def put(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(rng.randbytes(size))
for tree, count in (("ps2xRuntime", 2400), ("ps2xIOP", 500)):
    for i in range(count):
        put(f"{root}/ps2recomp/{tree}/src/part{i % 40}/file{i}.cpp", rng.randint(4_000, 60_000))
for i in range(117):
    put(f"{root}/generated/func_{i:04}.cpp", rng.randint(500_000, 4_000_000))
for name in ("register_functions.cpp", "ps2_recompiled_functions.h", "ps2_recompiled_stubs.h"):
    put(f"{root}/generated/{name}", 200_000)
put(f"{root}/host/main.cpp", 10_000)
PY
src="$work/src"
files=$(find "$src/ps2recomp" "$src/generated" "$src/host" -type f | wc -l)
mb=$(du -sm "$src" | cut -f1)

ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
now() { date +%s%N; }

best_first_stage=""; best_cp=""
for _ in $(seq "$runs"); do
  rm -rf "$work/stage" "$work/cp"; sync
  t0=$(now); "$bench" "$src/ps2recomp" "$src/host" "$src/generated" "$work/stage" >/dev/null 2>&1; t1=$(now)
  mkdir -p "$work/cp/ps2xRuntime/src/runner"
  t2=$(now)
  cp -r "$src/ps2recomp/ps2xRuntime" "$src/ps2recomp/ps2xIOP" "$work/cp/"
  cp -r "$src/generated/." "$work/cp/ps2xRuntime/src/runner/"
  cp "$src/host/main.cpp" "$work/cp/ps2xRuntime/src/runner/"
  t3=$(now)
  d=$((t1 - t0)); [ -z "$best_first_stage" ] || [ "$d" -lt "$best_first_stage" ] && best_first_stage=$d
  d=$((t3 - t2)); [ -z "$best_cp" ] || [ "$d" -lt "$best_cp" ] && best_cp=$d
done

# The rsync copy is brought up to date once, then timed while nothing changed.
mkdir -p "$work/rsync"
rsync -a --checksum "$src/ps2recomp/" "$src/generated" "$src/host" "$work/rsync/"
find "$work/stage" -type f -printf '%T@ %p\n' | sort > "$work/times-before"
best_again=""; best_rsync=""
for _ in $(seq "$runs"); do
  t0=$(now); "$bench" "$src/ps2recomp" "$src/host" "$src/generated" "$work/stage" >/dev/null 2>&1; t1=$(now)
  t2=$(now); rsync -a --checksum "$src/ps2recomp/" "$src/generated" "$src/host" "$work/rsync/"; t3=$(now)
  d=$((t1 - t0)); [ -z "$best_again" ] || [ "$d" -lt "$best_again" ] && best_again=$d
  d=$((t3 - t2)); [ -z "$best_rsync" ] || [ "$d" -lt "$best_rsync" ] && best_rsync=$d
done
find "$work/stage" -type f -printf '%T@ %p\n' | sort > "$work/times-after"
rewritten=$(comm -3 "$work/times-before" "$work/times-after" | wc -l)

echo "staging $files files, $mb MB (best of $runs runs)"
printf '%-22s %10s   %-26s %10s\n' "osprey staging" "ms" "yardstick" "ms"
printf '%-22s %10s   %-26s %10s\n' "first (empty stage)" "$(ms "$best_first_stage")" "cp -r" "$(ms "$best_cp")"
printf '%-22s %10s   %-26s %10s\n' "unchanged" "$(ms "$best_again")" "rsync -a --checksum" "$(ms "$best_rsync")"
echo "files rewritten by the unchanged staging: $rewritten"
