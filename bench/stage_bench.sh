#!/usr/bin/env bash
# Times the stage step: the first staging into an empty folder beside `cp -r`
# of the same trees, and a second, unchanged staging beside
# `rsync -a --checksum` of an up-to-date copy (and plain `rsync -a`, which
# trusts sizes and times). The unchanged staging must rewrite nothing: the
# script checks every staged file's modification time.
#
# Shapes: game   the supported game's (the default): 2,400 runtime and 500 IOP
#                sources of 4-60 KB, 76,000 generated function files of
#                1-12 KB and three generated files of 3 MB (about 600 MB);
#         small  2,400 + 500 sources and 120 generated files of 0.2-4 MB.
#
# Usage: bench/stage_bench.sh [game|small] [runs]   (default 3 runs, best kept)
# Environment: OSPREY_STAGE_BENCH (default build/linux/libs/osprey-pipeline/osprey-stage-bench),
#              BENCH_DIR (scratch folder, default a new one under TMPDIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
shape="${1:-game}"
runs="${2:-3}"
case "$shape" in game|small) ;; *) echo "stage_bench: unknown shape $shape (game or small)" >&2; exit 2 ;; esac
bench="${OSPREY_STAGE_BENCH:-$root/build/linux/libs/osprey-pipeline/osprey-stage-bench}"
[ -x "$bench" ] || { echo "stage_bench: no $bench (build the linux preset first)" >&2; exit 1; }
command -v rsync >/dev/null || { echo "stage_bench: rsync is missing (scripts/setup.sh installs it)" >&2; exit 1; }

source "$root/bench/workdir.sh"
bench_workdir stage-bench
export NO_COLOR=1 OSPREY_LOG=off

rm -rf "$work/src"
python3 - "$work/src" "$shape" <<'PY'
import os, random, sys
root, shape = sys.argv[1], sys.argv[2]
rng = random.Random(1)
def put(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(rng.randbytes(size))
for tree, count in (("ps2xRuntime", 2400), ("ps2xIOP", 500)):
    for i in range(count):
        put(f"{root}/ps2recomp/{tree}/src/part{i % 40}/file{i}.cpp", rng.randint(4_000, 60_000))
if shape == "game":
    functions, low, high, big = 76_000, 1_000, 12_000, 3_000_000
else:
    functions, low, high, big = 117, 200_000, 4_000_000, 200_000
for i in range(functions):
    put(f"{root}/generated/func_{0x100000 + 8 * i:08x}.cpp", rng.randint(low, high))
for name in ("register_functions.cpp", "ps2_recompiled_functions.h", "ps2_recompiled_stubs.h"):
    put(f"{root}/generated/{name}", big)
put(f"{root}/host/main.cpp", 10_000)
PY
src="$work/src"
files=$(find "$src/ps2recomp" "$src/generated" "$src/host" -type f | wc -l)
mb=$(du -sm "$src" | cut -f1)

ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
now() { date +%s%N; }
keep_best() { local -n best=$1; if [ -z "$best" ] || [ "$2" -lt "$best" ]; then best=$2; fi; }
stage_once() { "$bench" "$src/ps2recomp" "$src/host" "$src/generated" "$work/stage" >/dev/null 2>&1; }
rsync_once() { rsync -a "$@" "$src/ps2recomp/" "$src/generated" "$src/host" "$work/rsync/"; }

best_first=""; best_cp=""
for _ in $(seq "$runs"); do
  rm -rf "$work/stage" "$work/cp"; sync
  t0=$(now); stage_once; t1=$(now)
  keep_best best_first $((t1 - t0))
  sync
  mkdir -p "$work/cp/ps2xRuntime/src/runner"
  t0=$(now)
  cp -r "$src/ps2recomp/ps2xRuntime" "$src/ps2recomp/ps2xIOP" "$work/cp/"
  cp -r "$src/generated/." "$work/cp/ps2xRuntime/src/runner/"
  cp "$src/host/main.cpp" "$work/cp/ps2xRuntime/src/runner/"
  t1=$(now)
  keep_best best_cp $((t1 - t0))
done
sync

# The rsync copy is brought up to date once, then timed while nothing changed.
mkdir -p "$work/rsync"
rsync_once --checksum
find "$work/stage" -type f -printf '%T@ %p\n' | sort > "$work/times-before"
best_again=""; best_checksum=""; best_rsync=""
for _ in $(seq "$runs"); do
  t0=$(now); stage_once; t1=$(now)
  keep_best best_again $((t1 - t0))
  t0=$(now); rsync_once --checksum; t1=$(now)
  keep_best best_checksum $((t1 - t0))
  t0=$(now); rsync_once; t1=$(now)
  keep_best best_rsync $((t1 - t0))
done
find "$work/stage" -type f -printf '%T@ %p\n' | sort > "$work/times-after"
rewritten=$(comm -3 "$work/times-before" "$work/times-after" | wc -l)

echo "staging $files files, $mb MB, shape $shape (best of $runs runs)"
printf '%-22s %10s   %-26s %10s %8s\n' "osprey staging" "ms" "yardstick" "ms" "ratio"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-22s %10s   %-26s %10s %8s\n' "first (empty stage)" "$(ms "$best_first")" "cp -r" "$(ms "$best_cp")" \
  "$(ratio "$best_first" "$best_cp")"
printf '%-22s %10s   %-26s %10s %8s\n' "unchanged" "$(ms "$best_again")" "rsync -a --checksum" "$(ms "$best_checksum")" \
  "$(ratio "$best_again" "$best_checksum")"
printf '%-22s %10s   %-26s %10s %8s\n' "" "" "rsync -a (size and time)" "$(ms "$best_rsync")" \
  "$(ratio "$best_again" "$best_rsync")"
echo "files rewritten by the unchanged staging: $rewritten"
[ "$rewritten" -eq 0 ] || { echo "stage_bench: the unchanged staging rewrote $rewritten files" >&2; exit 1; }
