#!/usr/bin/env bash
# Times a second `prepare` with nothing changed at the supported game's scale:
# what a player pays for pressing Recompile again. The fixture (written by
# osprey-prepare-bench) is the synthetic disc of osprey-test-prepare, the
# Ghidra stand-in, a recompiler stand-in that writes 76,000 function files,
# a PS2Recomp checkout of 2,900 sources and a runtime host with one trivial
# target per staged source, so the game build is real CMake and Ninja over
# the whole stage. A first prepare builds everything (several minutes; kept
# when BENCH_DIR is reused); the second is then timed step by step from the
# log's timestamps, each step beside the tool a user would use instead:
#   recompile (skipped: the stamp's digests)  sha1sum of the map and recompiler
#   stage (compares 79,000 files)             rsync -a --checksum of the same trees
#   build (Ninja no-op)                        cmake --build of the build folder
# and the recompile stage's output scan (run when the recompiler has run)
# beside find -printf %s over the same folder.
#
# Usage: bench/prepare_bench.sh [runs]   (default 3 second prepares, best kept)
# Environment: OSPREY_BUILD (default build/linux), OSPREY_TEST_PREPARE (default
#              its apps/osprey/osprey-test-prepare), BENCH_DIR (scratch folder,
#              default a new one under TMPDIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-3}"
build="${OSPREY_BUILD:-$root/build/linux}"
osprey="${OSPREY_TEST_PREPARE:-$build/apps/osprey/osprey-test-prepare}"
helper="$build/apps/osprey/osprey-prepare-bench"
for program in "$osprey" "$helper"; do
  [ -x "$program" ] || { echo "prepare_bench: no $program (build the linux preset with tests first)" >&2; exit 1; }
done
command -v rsync >/dev/null || { echo "prepare_bench: rsync is missing (scripts/setup.sh installs it)" >&2; exit 1; }

source "$root/bench/workdir.sh"
bench_workdir prepare-bench

ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
now() { date +%s%N; }
keep_best() { local -n best=$1; if [ -z "$best" ] || [ "$2" -lt "$best" ]; then best=$2; fi; }

[ -f "$work/env" ] || "$helper" setup "$work/fixture" > "$work/env"
vars=(NO_COLOR=1 OSPREY_LOG=info "OSPREY_CACHE_DIR=$work/cache" "OSPREY_DATA_DIR=$work/data")
while IFS= read -r line; do
  case "$line" in
    STANDIN_ANALYZEHEADLESS_FUNCTIONS=*) line="$(printf '%b' "$line")" ;;
    OSPREY_BENCH_BIN=*) line="PATH=${line#*=}:$PATH" ;;
  esac
  vars+=("$line")
done < "$work/env"
prepare() { env "${vars[@]}" "$osprey" prepare "$work/fixture/game.iso" > "$work/$1.out" 2> "$work/$1.err"; }

ws="$work/cache/SLUS_208.27"
if [ ! -f "$ws/build/osprey-game.exe" ]; then
  t0=$(now); prepare first; t1=$(now)
  echo "first prepare (builds everything): $(ms $((t1 - t0))) ms"
fi

best_total=""
for i in $(seq "$runs"); do
  t0=$(now); prepare "second-$i"; t1=$(now)
  d=$((t1 - t0))
  if [ -z "$best_total" ] || [ "$d" -lt "$best_total" ]; then best_total=$d; best_run=$i; fi
done
grep -q " 0 changed, 0 removed" "$work/second-$best_run.out" || { echo "prepare_bench: the second staging changed files" >&2; exit 1; }

# Yardsticks, each on the same files.
checkout="$work/fixture/resources/third_party/PS2Recomp"
mkdir -p "$work/rsync"
rsync_once() { rsync -a --checksum "$checkout/ps2xRuntime" "$checkout/ps2xIOP" "$ws/recomp/src" "$work/rsync/"; }
rsync_once
best_sha=""; best_rsync=""; best_ninja=""; best_find=""
for _ in $(seq "$runs"); do
  t0=$(now); sha1sum "$ws/map/functions.csv" "$work/fixture/resources/tools/ps2_recomp.exe" >/dev/null; t1=$(now)
  keep_best best_sha $((t1 - t0))
  t0=$(now); rsync_once; t1=$(now)
  keep_best best_rsync $((t1 - t0))
  t0=$(now); env "${vars[@]}" cmake --build "$ws/build" --target ps2EntryRunner >/dev/null; t1=$(now)
  keep_best best_ninja $((t1 - t0))
  t0=$(now); find "$ws/recomp/src" -mindepth 1 -maxdepth 1 -printf '%s\n' | awk '{ s += $1 } END { print s }' >/dev/null; t1=$(now)
  keep_best best_find $((t1 - t0))
done
read -r scan_entries scan_bytes scan_ms < <("$helper" scan "$ws/recomp/src" "$runs")

python3 - "$work/second-$best_run.err" "$best_total" "$best_sha" "$best_rsync" "$best_ninja" <<'PY'
import datetime, re, sys
log, total_ns, sha_ns, rsync_ns, ninja_ns = sys.argv[1], *map(int, sys.argv[2:])
steps, started, ended = ["extract", "ghidra", "map", "recompile", "stage", "build"], {}, {}
pattern = re.compile(r"^(\S+)Z\s+INFO osprey_pipeline::progress: (\w+): (.*)$")
for line in open(log, encoding="utf-8", errors="replace"):
    m = pattern.match(line.rstrip("\n"))
    if not m:
        continue
    when = datetime.datetime.fromisoformat(m.group(1)).timestamp()
    (started if m.group(3) == "started" else ended)[m.group(2)] = when
yard = {"recompile": ("sha1sum map + recompiler", sha_ns), "stage": ("rsync -a --checksum", rsync_ns),
        "build": ("cmake --build (no-op)", ninja_ns)}
total_ms = total_ns / 1e6
print(f"second prepare, nothing changed: {total_ms:.0f} ms in all")
print(f"{'step':<34} {'ms':>8} {'share':>7}   {'yardstick':<26} {'ms':>8}")
accounted = 0.0
for step in steps:
    took = (ended[step] - started[step]) * 1000
    accounted += took
    name, ns = yard.get(step, ("", None))
    print(f"{step:<34} {took:>8.1f} {took / total_ms:>6.1%}   {name:<26} {'' if ns is None else f'{ns / 1e6:.1f}':>8}")
rest = total_ms - accounted
print(f"{'start-up, disc check, lock, exit':<34} {rest:>8.1f} {rest / total_ms:>6.1%}")
PY
printf '%-34s %8s %7s   %-26s %8s\n' "output scan ($scan_entries files)" "$scan_ms" "" "find -printf %s" "$(ms "$best_find")"
